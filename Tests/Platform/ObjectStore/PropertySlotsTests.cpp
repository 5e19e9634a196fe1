#include "ObjectStoreFixture.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/ObjectStore/PropertySlots.h"
#include "Platform/ObjectStore/SaveWriteScope.h"

#include <thread>
#include <vector>

namespace {

QString slotValueName(std::size_t row, std::size_t slot)
{
    return QStringLiteral("row %1 slot %2").arg(row).arg(slot);
}

void fillSlotsOfRow(PropertySlots &values, std::size_t row)
{
    for (std::size_t slot = 0; slot < values.size(); ++slot)
        values[slot] = slotValueName(row, slot);
}

bool slotsHoldRow(const PropertySlots &values, std::size_t row)
{
    for (std::size_t slot = 0; slot < values.size(); ++slot) {
        if (values[slot] != QVariant(slotValueName(row, slot)))
            return false;
    }
    return true;
}

} // namespace

// Rows taken from one batch share blocks (several rows each, the later blocks larger): each row keeps its
// own values while its neighbours are written, emptied, moved, copied and destroyed, and after the batch
// is gone. (Under the address sanitizer a block freed while a row still uses it fails here.)
TEST(PropertySlotsTest, RowsOfABatch_KeepTheirOwnValues_WhateverBecomesOfTheirNeighbours)
{
    constexpr std::size_t kSlots = 7;
    constexpr std::size_t kRows = 200; // several blocks
    std::vector<PropertySlots> rows;
    {
        PropertySlots::Batch batch;
        for (std::size_t row = 0; row < kRows; ++row) {
            rows.push_back(batch.take(kSlots));
            ASSERT_EQ(rows.back().size(), kSlots);
            for (const QVariant &value : rows.back())
                ASSERT_FALSE(value.isValid()) << "a row starts empty";
            fillSlotsOfRow(rows.back(), row);
        }
    }
    for (std::size_t row = 0; row < kRows; row += 3)
        rows[row] = PropertySlots(); // let go, as a destroyed object does
    for (std::size_t row = 1; row < kRows; row += 3)
        rows[row].reset(kSlots); // emptied in place, as a row read again
    const PropertySlots copy = rows[2];
    rows[2][0] = QStringLiteral("changed");
    const PropertySlots moved = std::move(rows[5]);
    EXPECT_TRUE(rows[5].empty());
    EXPECT_TRUE(slotsHoldRow(copy, 2)) << "a copy has values of its own";
    EXPECT_TRUE(slotsHoldRow(moved, 5));
    EXPECT_EQ(rows[2][0], QVariant(QStringLiteral("changed")));
    for (std::size_t row = 8; row < kRows; row += 3)
        EXPECT_TRUE(slotsHoldRow(rows[row], row)) << row;
    for (std::size_t row = 1; row < kRows; row += 3) {
        ASSERT_EQ(rows[row].size(), kSlots);
        EXPECT_FALSE(rows[row][kSlots - 1].isValid()) << row;
    }
}

// Objects read by one fetch share their values' blocks. Letting most of them go (destroyed on another
// thread, as in an import's write scope) and reading them again leaves the held ones' values as read
// and as changed since, and the read-again ones read whole.
TEST_F(ObjectStoreTest, ObjectsReadTogether_KeepTheirValues_WhileTheirNeighboursAreReleasedAndReadAgain)
{
    constexpr int kBooks = 300;
    for (int i = 0; i < kBooks; ++i) {
        TestBook *book = insertBook(QStringLiteral("Book %1").arg(i));
        book->setValueForKey(i, QStringLiteral("pages"));
        book->setValueForKey(QVariant::fromValue(Decimal::fromString(QStringLiteral("%1.25").arg(i))),
                             QStringLiteral("price"));
    }
    save();
    open();
    context->setUndoManager(nullptr);
    const QList<ManagedObject *> books = fetch(QStringLiteral("Book"));
    ASSERT_EQ(books.size(), kBooks);
    std::vector<ManagedObjectHold> held;
    for (ManagedObject *book : books) {
        if (book->valueForKey(QStringLiteral("pages")).toInt() % 7 == 0)
            held.emplace_back(book);
    }
    for (const ManagedObjectHold &hold : held) {
        if (hold->valueForKey(QStringLiteral("pages")).toInt() == 7)
            static_cast<TestBook *>(hold.get())->setTitle(QStringLiteral("Changed"));
    }
    context->processPendingChanges();
    {
        const SaveWriteScope scope(*context, [](const std::function<void()> &work) { std::thread(work).join(); });
        EXPECT_EQ(context->releaseUnusedObjects(), qsizetype(kBooks - held.size()));
    }
    const QList<ManagedObject *> again = fetch(QStringLiteral("Book"), QStringLiteral("pages >= 100"));
    ASSERT_EQ(again.size(), kBooks - 100);
    for (const ManagedObjectHold &hold : held) {
        const int pages = hold->valueForKey(QStringLiteral("pages")).toInt();
        EXPECT_EQ(hold->valueForKey(QStringLiteral("title")).toString(),
                  pages == 7 ? QStringLiteral("Changed") : QStringLiteral("Book %1").arg(pages));
        EXPECT_EQ(hold->valueForKey(QStringLiteral("price")).value<Decimal>(),
                  Decimal::fromString(QStringLiteral("%1.25").arg(pages)));
    }
    for (ManagedObject *book : again) {
        const int pages = book->valueForKey(QStringLiteral("pages")).toInt();
        EXPECT_EQ(book->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("Book %1").arg(pages));
        EXPECT_EQ(book->valueForKey(QStringLiteral("price")).value<Decimal>(),
                  Decimal::fromString(QStringLiteral("%1.25").arg(pages)));
    }
}
