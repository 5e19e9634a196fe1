/*
 * Keeps fixed-length runs of QVariant slots in reference-counted heap blocks, each a small header
 * followed by raw slot storage. A PropertySlots either owns a block of its own or views a run of
 * slots inside a block that Batch::take shares among many. Each view constructs and destroys only
 * its own slots and drops one reference, and the last reference frees the memory. Copying always
 * makes a private block, so two copies never share slots.
 */
#include "Platform/ObjectStore/PropertySlots.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

// A block is this header followed by its slots. Each PropertySlots in it holds a reference and
// constructs and destroys its own slots; the block only frees the memory.
struct alignas(alignof(QVariant)) PropertySlots::Block
{
    // Starts at one for the creator: a lone PropertySlots keeps it, and a Batch keeps it for its
    // current block.
    std::atomic<int> references { 1 };
    std::size_t capacity = 0;

    static Block *make(std::size_t capacity)
    {
        static_assert(sizeof(Block) % alignof(QVariant) == 0, "the slots follow the header aligned");
        // One allocation for the header and `capacity` slots; the slots stay unconstructed until a
        // view constructs them.
        void *memory = ::operator new(sizeof(Block) + capacity * sizeof(QVariant));
        Block *block = new (memory) Block;
        block->capacity = capacity;
        return block;
    }

    QVariant *values() { return reinterpret_cast<QVariant *>(this + 1); }

    void reference() { references.fetch_add(1, std::memory_order_relaxed); }

    void unreference()
    {
        // fetch_sub returns the old count, so 1 means this was the last reference; acq_rel makes
        // every earlier release visible before the memory is freed.
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            this->~Block();
            ::operator delete(static_cast<void *>(this));
        }
    }
};

PropertySlots::PropertySlots(std::size_t count)
{
    if (count == 0)
        return;
    m_block = Block::make(count);
    m_first = m_block->values();
    m_count = count;
    // Value construction leaves every slot an invalid QVariant.
    std::uninitialized_value_construct_n(m_first, count);
}

// Adopts a reference the caller has already taken (Batch::take), so it does not add one.
PropertySlots::PropertySlots(Block *block, QVariant *first, std::size_t count)
    : m_block(block), m_first(first), m_count(count)
{
}

PropertySlots::PropertySlots(const PropertySlots &other)
{
    if (other.m_count == 0)
        return;
    m_block = Block::make(other.m_count);
    m_first = m_block->values();
    std::uninitialized_copy_n(other.m_first, other.m_count, m_first);
    m_count = other.m_count;
}

PropertySlots &PropertySlots::operator=(const PropertySlots &other)
{
    if (this == &other)
        return *this;
    // With equal lengths the existing slots are assigned in place, even inside a shared batch
    // block; otherwise a fresh private copy replaces this one.
    if (m_count == other.m_count) {
        std::copy_n(other.m_first, other.m_count, m_first);
        return *this;
    }
    PropertySlots copy(other);
    *this = std::move(copy);
    return *this;
}

PropertySlots::PropertySlots(PropertySlots &&other) noexcept
    : m_block(std::exchange(other.m_block, nullptr)),
      m_first(std::exchange(other.m_first, nullptr)),
      m_count(std::exchange(other.m_count, 0))
{
}

PropertySlots &PropertySlots::operator=(PropertySlots &&other) noexcept
{
    if (this != &other) {
        release();
        m_block = std::exchange(other.m_block, nullptr);
        m_first = std::exchange(other.m_first, nullptr);
        m_count = std::exchange(other.m_count, 0);
    }
    return *this;
}

PropertySlots::~PropertySlots()
{
    release();
}

void PropertySlots::reset(std::size_t count)
{
    // Same length: slots are cleared in place and the block is kept.
    if (m_count == count) {
        std::fill_n(m_first, m_count, QVariant());
        return;
    }
    *this = PropertySlots(count);
}

void PropertySlots::release()
{
    if (!m_block)
        return;
    // Destroys only this view's slots; other views in the same block keep theirs alive.
    std::destroy_n(m_first, m_count);
    m_block->unreference();
    m_block = nullptr;
    m_first = nullptr;
    m_count = 0;
}

PropertySlots::Batch::~Batch()
{
    if (m_block)
        m_block->unreference();
}

PropertySlots PropertySlots::Batch::take(std::size_t count)
{
    if (count == 0)
        return {};
    // A new block is needed when the current one cannot hold `count` more slots; dropping the
    // batch's reference leaves the old block alive for its views.
    if (!m_block || m_used + count > m_block->capacity) {
        if (m_block)
            m_block->unreference();
        // Each new block holds twice as many rows as the last, capped by kMaxBlockBytes and at
        // least one: with m_rows 4 and a cap of 100 rows, the block holds 4 × count slots and the
        // next up to 8 rows.
        const std::size_t rows = std::max<std::size_t>(1, std::min(m_rows, kMaxBlockBytes / (count * sizeof(QVariant))));
        m_block = Block::make(rows * count);
        m_used = 0;
        m_rows = rows * 2;
    }
    QVariant *first = m_block->values() + m_used;
    std::uninitialized_value_construct_n(first, count);
    m_used += count;
    // One reference per view, besides the batch's own.
    m_block->reference();
    return PropertySlots(m_block, first, count);
}
