// The values of one object's properties, a slot each (ManagedObject's values, a row as the store reads
// it). The rows of one read share blocks handed out by a Batch, so that reading 100,000 rows makes a few
// thousand allocations, not one each. Each PropertySlots owns its own slots alone; a block goes once the
// last slots in it go. Safe to move between threads; one PropertySlots is used by one thread at a time.
#pragma once

#include <QVariant>

#include <atomic>
#include <cstddef>

class PropertySlots
{
public:
    class Batch;

    PropertySlots() = default;
    // `count` empty slots in a block of their own.
    explicit PropertySlots(std::size_t count);
    // A copy lives in a block of its own.
    PropertySlots(const PropertySlots &other);
    PropertySlots &operator=(const PropertySlots &other);
    PropertySlots(PropertySlots &&other) noexcept;
    PropertySlots &operator=(PropertySlots &&other) noexcept;
    ~PropertySlots();

    bool empty() const { return m_count == 0; }
    std::size_t size() const { return m_count; }
    QVariant &operator[](std::size_t index) { return m_first[index]; }
    const QVariant &operator[](std::size_t index) const { return m_first[index]; }
    QVariant *begin() { return m_first; }
    QVariant *end() { return m_first + m_count; }
    const QVariant *begin() const { return m_first; }
    const QVariant *end() const { return m_first + m_count; }

    // `count` empty slots: the ones there, emptied, when there are that many; else new ones of their own.
    void reset(std::size_t count);

private:
    struct Block;
    PropertySlots(Block *block, QVariant *first, std::size_t count);
    void release();

    Block *m_block = nullptr;
    QVariant *m_first = nullptr;
    std::size_t m_count = 0;
};

// Hands out the slots of the rows of one read from shared blocks. The first block holds a few rows and
// each next one twice as many, up to kMaxBlockBytes: a read of ten rows wastes little, and a slot kept
// long keeps at most one block of that size alive. Used by one thread.
class PropertySlots::Batch
{
public:
    static constexpr std::size_t kFirstRows = 4;
    static constexpr std::size_t kMaxBlockBytes = 32 * 1024;

    Batch() = default;
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    PropertySlots take(std::size_t count);

private:
    Block *m_block = nullptr; // referenced while the batch may hand out more of it
    std::size_t m_used = 0;
    std::size_t m_rows = kFirstRows; // rows the next block holds
};
