// A caller's hold on a stored object. The pointers a context hands out stay valid until its owner calls
// ManagedObjectContext::releaseUnusedObjects; code that keeps an object beyond that (a list's rows, a
// window's document) holds it, and the context keeps it while any hold lives. Copyable; a default hold
// holds nothing. Used on the context's thread; must not outlive the context.
#pragma once

class ManagedObject;

class ManagedObjectHold
{
public:
    ManagedObjectHold() = default;
    explicit ManagedObjectHold(ManagedObject *object);
    ManagedObjectHold(const ManagedObjectHold &other);
    ManagedObjectHold(ManagedObjectHold &&other) noexcept;
    ManagedObjectHold &operator=(ManagedObjectHold other) noexcept;
    ~ManagedObjectHold();

    ManagedObject *get() const { return m_object; }
    ManagedObject *operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    ManagedObject *m_object = nullptr;
};
