/*
 * Checks the duplicate-number report against a real store. The fixture builds a fresh store file
 * in a temporary folder, with three entry types, where "Copy" is pointed at Invoice's counter
 * through counterSource. `entry()` inserts unsaved documents and hands back their unique ids, so
 * each test picks which ids count as changed. `duplicatesAmong()` saves and then asks the check
 * through a second context on the same coordinator.
 */
#include "Sync/Database/SPDuplicateNumbers.h"
#include "OutsideConnection.h"

#include "Model/AmbrelModel.h"
#include "Model/Base/SPManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A store with three document types: "Invoice" and "Credit" with counters of their own, "Copy" numbered
// by Invoice's counter.
class SPDuplicateNumbersTest : public ::testing::Test
{
protected:
    // The default file name matters: the unreadable-store test opens "Ambrel.db" directly.
    void SetUp() override { open(QStringLiteral("Ambrel.db")); }

    // A new store in the file.
    void open(const QString &file)
    {
        ASSERT_TRUE(m_dir.isValid());
        // m_types holds objects of the old context, so it is emptied before that context is
        // dropped.
        m_types.clear();
        m_context.reset();
        m_coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
        Error error;
        // Each file name gives a separate store, so one test can open several without documents
        // mixing.
        ASSERT_TRUE(m_coordinator->addPersistentStore(m_dir.filePath(file), &error)) << error.toString().toStdString();
        m_context = std::make_unique<ManagedObjectContext>();
        m_context->setPersistentStoreCoordinator(m_coordinator);
        for (const char *label : { "Invoice", "Credit", "Copy" }) {
            ManagedObject *type = m_context->insertNewObject("EntryType");
            type->setValueForKey(QString::fromLatin1(label), "label");
            m_types.insert(QString::fromLatin1(label), type);
        }
        // This link is what makes a Copy numbered 7 clash with an Invoice numbered 7 but not with
        // a Credit.
        m_types["Copy"]->setValueForKey(m_types["Invoice"]->toVariant(), "counterSource");
    }

    // A document of the type with the number and subject; its unique id.
    QString entry(const QString &type, const QString &number, const QString &subject)
    {
        ManagedObject *entry = m_context->insertNewObject("Entry");
        entry->setValueForKey(m_types.value(type)->toVariant(), "entryType");
        entry->setValueForKey(number, "nr");
        entry->setValueForKey(subject, "subject");
        // The document is not saved here; only `duplicatesAmong()` saves it.
        return SPManagedObject::uniqueIDOfObject(entry);
    }

    // What the check reports for the documents, once saved and read afresh from the store.
    QStringList duplicatesAmong(const QSet<QString> &changed)
    {
        Error error;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void.
        EXPECT_TRUE(m_context->save(&error)) << error.toString().toStdString();
        // A new context reads what the save wrote, not the first context's objects in memory.
        ManagedObjectContext fresh;
        fresh.setPersistentStoreCoordinator(m_coordinator);
        return SPDuplicateNumbers::duplicatesAmong(fresh, changed);
    }

    // Declared first, so it is destroyed last and the files stay until coordinator and context are
    // gone.
    QTemporaryDir m_dir;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<ManagedObjectContext> m_context;
    QHash<QString, ManagedObject *> m_types;
};

} // namespace

TEST_F(SPDuplicateNumbersTest, DocumentsOfOneCounterSharingANumber_AreReportedOncePerCounterAndNumber)
{
    struct Case
    {
        const char *name;
        // Only the list's size is tested, so any fourth element marks a document as changed.
        QList<QStringList> documents; // type, number, subject, "changed" when among the ids asked about
        // Lines read "number: subjects", sorted as strings, which puts "10" before "9".
        QStringList expected;
    };
    const QList<Case> cases = {
        { "one type", { { "Invoice", "7", "A", "changed" }, { "Invoice", "7", "B" }, { "Invoice", "8", "C" } }, { "7: A, B" } },
        { "both changed", { { "Invoice", "7", "B", "changed" }, { "Invoice", "7", "A", "changed" } }, { "7: A, B" } },
        { "counters of their own", { { "Invoice", "7", "A", "changed" }, { "Credit", "7", "B" } }, {} },
        { "a type using another's counter", { { "Copy", "7", "A", "changed" }, { "Invoice", "7", "B" } }, { "7: A, B" } },
        { "none of them changed", { { "Invoice", "7", "A" }, { "Invoice", "7", "B" }, { "Invoice", "9", "C", "changed" } }, {} },
        { "no number", { { "Invoice", "", "A", "changed" }, { "Invoice", "", "B" } }, {} },
        { "one number in two counters",
          { { "Invoice", "7", "A", "changed" }, { "Invoice", "7", "B" }, { "Credit", "7", "C", "changed" }, { "Credit", "7", "D" } },
          { "7: A, B", "7: C, D" } },
        { "sorted by number", { { "Invoice", "9", "A", "changed" }, { "Invoice", "9", "B" }, { "Credit", "10", "C", "changed" }, { "Credit", "10", "D" } },
          { "10: C, D", "9: A, B" } },
    };
    for (const Case &test : cases) {
        // A file per case keeps the earlier cases' documents out of this one's answer.
        open(QString::fromLatin1(test.name) + QStringLiteral(".db"));
        QSet<QString> changed;
        for (const QStringList &document : test.documents) {
            const QString id = entry(document[0], document[1], document[2]);
            if (document.size() > 3)
                changed.insert(id);
        }
        // For "one type", A (changed) and B share 7 under Invoice and give "7: A, B"; C at 8 has
        // no partner.
        EXPECT_EQ(duplicatesAmong(changed), test.expected) << test.name;
    }
}

// More documents than one look-up takes: every pair is found, whichever look-up holds each half.
TEST_F(SPDuplicateNumbersTest, ManyChangedDocuments_AreAllChecked)
{
    constexpr int kPairs = 1500;
    QSet<QString> changed;
    QStringList expected;
    for (int n = 0; n < kPairs; ++n) {
        // Zero-padding to five digits, e.g. n=42 gives "R-00042", makes string order match n, so
        // appending in loop order matches the sorted report.
        const QString number = QStringLiteral("R-%1").arg(n, 5, 10, QLatin1Char('0'));
        changed.insert(entry("Invoice", number, "A"));
        // Odd n puts B under Invoice, even n under Copy; both count on Invoice's counter, so A
        // always pairs with B.
        entry(n % 2 ? "Invoice" : "Copy", number, "B");
        // C shares the number but sits on Credit's counter, so it never joins a pair.
        entry("Credit", number, "C");
        expected.append(number + ": A, B");
    }
    EXPECT_EQ(duplicatesAmong(changed), expected);
}

// A store that cannot be read gives no answer, never "no duplicates": the sync tells the user the check
// could not be done.
TEST_F(SPDuplicateNumbersTest, StoreThatCannotBeRead_IsAnErrorNotNoDuplicates)
{
    // Two Invoices both numbered 7, which would be reported if the store could be read.
    const QSet<QString> changed { entry("Invoice", "7", "A"), entry("Invoice", "7", "B") };
    Error error;
    ASSERT_TRUE(m_context->save(&error)) << error.toString().toStdString();
    sqlite3 *db = nullptr;
    // The file is opened directly, beside the coordinator, so the store changes under it.
    ASSERT_EQ(openOutsideConnection(m_dir.filePath(QStringLiteral("Ambrel.db")), &db), SQLITE_OK);
    // Without the Entry table, the check's read of the store fails.
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE \"Entry\"", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ManagedObjectContext fresh;
    fresh.setPersistentStoreCoordinator(m_coordinator);
    // An empty list alone looks like "no duplicates"; only the error's domain tells the two apart.
    EXPECT_EQ(SPDuplicateNumbers::duplicatesAmong(fresh, changed, &error), QStringList());
    EXPECT_EQ(error.domain(), ObjectStoreError::kDomain) << error.toString().toStdString();
}
