// Key-value observing: an observer registers for a key path of an object and is told, with the kind of
// change and the old and new values, whenever the value at that path changes. Paths may run through
// to-one and to-many values ("client.name", "lineItems.total"), and a key may depend on other key paths
// (keyPathsForValuesAffectingValueForKey), so observers of the key also hear of changes of those.
// Confined to the thread of the objects observed; neither side owns the other: whichever is destroyed
// first removes the registrations that join them.
#pragma once

#include "Platform/KeyValue/KeyValueCoding.h"

#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

struct KeyValueChange
{
    enum Kind {
        Setting = 1, // the value was replaced as a whole
        Insertion = 2, // objects were added to a to-many value; newValue lists them
        Removal = 3, // objects were removed from a to-many value; oldValue lists them
        Replacement = 4, // objects of a to-many value were exchanged; oldValue and newValue list them
    };

    Kind kind = Setting;
    QVariant oldValue; // only when the observer asked for KeyValueObservable::Old
    QVariant newValue; // only when the observer asked for KeyValueObservable::New (not in prior changes)
    bool isPrior = false;
};

class KeyValueObservable;

class KeyValueObserver
{
public:
    KeyValueObserver() = default;
    // Removes every registration this observer still has.
    virtual ~KeyValueObserver();
    KeyValueObserver(const KeyValueObserver &) = delete;
    KeyValueObserver &operator=(const KeyValueObserver &) = delete;

    // `object` is the object the observer registered with, `keyPath` the path it registered for.
    virtual void observeValueForKeyPath(const QString &keyPath, KeyValueObservable *object,
                                        const KeyValueChange &change, void *context)
        = 0;

    // Whether this observer is registered with any object.
    bool isObserving() const { return m_observed && !m_observed->empty(); }

private:
    friend class KeyValueObservable;
    // The objects this observer is registered with, once per registration; allocated on first use.
    std::unique_ptr<std::vector<KeyValueObservable *>> m_observed;
};

class KeyValueObservable : public KeyValueCoding
{
public:
    enum Option : int {
        New = 1, // report the new value
        Old = 2, // report the old value
        Initial = 4, // notify once at registration, with the current value as the new value
        Prior = 8, // notify also before each change (isPrior), with the old value when asked
    };

    KeyValueObservable();
    // Tells every registered observer's bookkeeping that this object is gone.
    ~KeyValueObservable() override;
    KeyValueObservable(const KeyValueObservable &) = delete;
    KeyValueObservable &operator=(const KeyValueObservable &) = delete;

    void addObserver(KeyValueObserver *observer, const QString &keyPath, int options = New | Old,
                     void *context = nullptr);
    // Removes the most recent registration of `observer` for `keyPath` with that context; removing one
    // that does not exist does nothing.
    void removeObserver(KeyValueObserver *observer, const QString &keyPath, void *context);
    // Removes the most recent registration of `observer` for `keyPath`, whatever its context.
    void removeObserver(KeyValueObserver *observer, const QString &keyPath);
    bool hasObservers() const;

    // Change announcements, in pairs around the change (they nest). The primitive setters of subclasses do
    // not call them; ordinary setters do. A pair without a value change is allowed and still notifies.
    void willChangeValueForKey(const QString &key);
    void didChangeValueForKey(const QString &key);
    // For to-many values: `objects` are the objects inserted, removed or (for Replacement) the new ones;
    // `replaced` the objects they replace.
    void willChange(KeyValueChange::Kind kind, const QString &key, const QVariantList &objects,
                    const QVariantList &replaced = {});
    void didChange(KeyValueChange::Kind kind, const QString &key, const QVariantList &objects,
                   const QVariantList &replaced = {});

    // The key paths whose changes change the value for `key` ("grossAsCurrency" depends on "gross").
    // Read when an observer registers for `key`; the default answers none.
    virtual QSet<QString> keyPathsForValuesAffectingValueForKey(const QString &key) const;

private:
    struct Registration;
    struct Dependency;
    struct Pending;
    struct Info;
    class PathForwarder;
    class DependencyForwarder;
    friend class KeyValueObserver;

    Info &info();
    void attachDependencies(const QString &key);
    void detachDependencies(const QString &key);
    void unregister(const std::shared_ptr<Registration> &registration);
    void forgetObserver(KeyValueObserver *observer);
    void beginChange(KeyValueChange::Kind kind, const QString &key, const QVariantList &objects,
                     const QVariantList &replaced);
    void endChange(const QString &key);
    bool isChanging(const QString &key) const;

    std::unique_ptr<Info> m_info; // null while nobody observes this object
};
