// A small model of its own (data/Derived1.json) for the derived-property engine and the context
// additions: documents whose cached "total" sums their lines' amounts times the rate and the currency's
// factor, a cached "doubled" that depends on "total", an uncached "lineCount", and a cached "nothing"
// whose computation answers null. Each document counts its computations. A locked document refuses
// deletion.
#pragma once

#include "Model/Base/MOBase.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "TestData.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Line entity; computeTotal sums each line's amount, so changing an amount or adding or removing a
// line must invalidate "total".
class TestLine : public MOBase
{
public:
    static constexpr const char *kEntityName = "Line";
    Decimal amount() const { return decimalValue(QStringLiteral("amount")); }
    void setAmount(const Decimal &amount) { setDecimalValue(amount, QStringLiteral("amount")); }
};

// Currency entity; its factor reaches a document through the key path "currency.factor", so
// changing it must refresh that document's cached "total".
class TestCur : public MOBase
{
public:
    static constexpr const char *kEntityName = "Cur";
    void setFactor(const Decimal &factor) { setDecimalValue(factor, QStringLiteral("factor")); }
};

class TestDoc : public MOBase
{
public:
    static constexpr const char *kEntityName = "Doc";

    // These are mutable because the compute methods are const; tests compare them before and after
    // a read to tell whether a cached value was reused or recomputed.
    mutable int totalComputations = 0;
    mutable int doubledComputations = 0;
    mutable int nothingComputations = 0;

    static void declareDerivedProperties(INDerivedPropertyTable &table)
    {
        // The base entries are added first so the document keeps whatever the base class declares.
        MOBase::declareDerivedProperties(table);
        using Caching = INDerivedPropertyTable::Caching;
        table.add(QStringLiteral("total"),
                  { QStringLiteral("lines.amount"), QStringLiteral("rate"), QStringLiteral("currency.factor") },
                  Caching::Cached, &TestDoc::computeTotal);
        // "doubled" depends on another derived key, so invalidating "total" must in turn
        // invalidate "doubled".
        table.add(QStringLiteral("doubled"), { QStringLiteral("total") }, Caching::Cached, &TestDoc::computeDoubled);
        // Uncached: computed again on every read, and it has no counter.
        table.add(QStringLiteral("lineCount"), { QStringLiteral("lines") }, Caching::Uncached,
                  &TestDoc::computeLineCount);
        // Its computation returns an invalid QVariant, and the counter shows whether a null result
        // is cached or computed again on each read.
        table.add(QStringLiteral("nothing"), { QStringLiteral("rate") }, Caching::Cached, &TestDoc::computeNothing);
    }
    const INDerivedEntityDescription &derivedEntityDescription() const override
    {
        // The class name passed here matches the one the class is registered under in
        // derivedTestModel.
        return INDerivedEntityDescription::entityDescriptionForClass<TestDoc>(QStringLiteral("TestDoc"));
    }

    // Amounts of test documents are written in US English.
    std::unique_ptr<DecimalFormatter> numberFormatter() const override
    {
        auto formatter = std::make_unique<DecimalFormatter>(QStringLiteral("en_US"), DecimalFormatter::Style::Currency);
        formatter->setMinimumFractionDigits(2);
        formatter->setMaximumFractionDigits(2);
        return formatter;
    }

    bool canDelete(Error *error) const override
    {
        // An unlocked document can always be deleted; a locked one reports a validation error and
        // refuses.
        if (!boolValue(QStringLiteral("locked")))
            return true;
        Error::set(error, validationErrorWithLocalizedDescription(QStringLiteral("The document is locked.")));
        return false;
    }

    // Reads through the derived-property engine, so cached values and counters apply;
    // value<Decimal>() on a null result yields a default Decimal.
    Decimal total() const { return derivedValue(QStringLiteral("total")).value<Decimal>(); }
    Decimal doubled() const { return derivedValue(QStringLiteral("doubled")).value<Decimal>(); }
    void setRate(const Decimal &rate) { setDecimalValue(rate, QStringLiteral("rate")); }
    void setLocked(bool locked) { setBoolValue(locked, QStringLiteral("locked")); }
    void setCurrency(TestCur *currency) { setRelatedObject(currency, QStringLiteral("currency")); }
    void addLine(TestLine *line) { addObject(QStringLiteral("lines"), line); }
    void removeLine(TestLine *line) { removeObject(QStringLiteral("lines"), line); }

    // The undoable setter as line-item prices use it: the note follows the rate in the same undo step.
    void setRateWithUndo(const Decimal &rate)
    {
        setValueWithUndo(
            QVariant::fromValue(rate), QStringLiteral("rate"),
            [](MOBase &object, const QVariant &old) {
                // Undo goes back through this same setter with the old rate, so the restored rate
                // also gets its note.
                static_cast<TestDoc &>(object).setRateWithUndo(old.value<Decimal>());
            },
            [this, rate] { setValueForKey(QStringLiteral("rate ") + rate.toString(), QStringLiteral("note")); });
    }

private:
    QVariant computeTotal() const
    {
        ++totalComputations;
        Decimal sum;
        for (TestLine *line : relatedObjects<TestLine>(QStringLiteral("lines")))
            sum += line->amount();
        // Without a currency the key path gives an invalid value, and the factor counts as 1.
        const QVariant factor = valueForKeyPath(QStringLiteral("currency.factor"));
        return QVariant::fromValue(sum * decimalValue(QStringLiteral("rate"))
                                   * (factor.isValid() ? factor.value<Decimal>() : Decimal(1)));
    }
    QVariant computeDoubled() const
    {
        ++doubledComputations;
        // Reads "total" through derivedValue, so a cached total is not computed again here.
        return QVariant::fromValue(total() * Decimal(2));
    }
    // The number of related lines, returned as qint64.
    QVariant computeLineCount() const { return qint64(relatedObjects(QStringLiteral("lines")).size()); }
    QVariant computeNothing() const
    {
        ++nothingComputations;
        return {};
    }
};

inline ManagedObjectModelPtr derivedTestModel()
{
    // Built once per process: the classes are registered before the model is loaded. A load
    // failure is only reported, not fatal, so every later test gets the same null model.
    static const ManagedObjectModelPtr model = [] {
        ObjectClassRegistry::registerClass<TestDoc>(QStringLiteral("TestDoc"));
        ObjectClassRegistry::registerClass<TestLine>(QStringLiteral("TestLine"));
        ObjectClassRegistry::registerClass<TestCur>(QStringLiteral("TestCur"));
        Error error;
        ManagedObjectModelPtr loaded
            = ManagedObjectModel::fromFile(testDataPath(QStringLiteral("Model/data/Derived1.json")), &error);
        EXPECT_TRUE(loaded) << error.toString().toStdString();
        return loaded;
    }();
    return model;
}

class DerivedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT_TRUE returns from SetUp only, so open() is skipped when the temporary directory
        // could not be made.
        ASSERT_TRUE(m_dir.isValid());
        open();
    }

    void open()
    {
        // The old context is released before the coordinator is replaced. Each call opens the same
        // Test.db in m_dir, so a reopen reads back what was saved.
        context.reset();
        coordinator = std::make_shared<PersistentStoreCoordinator>(derivedTestModel());
        Error error;
        ASSERT_TRUE(coordinator->addPersistentStore(m_dir.filePath(QStringLiteral("Test.db")), &error))
            << error.toString().toStdString();
        context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
    }

    // The entity name comes from the class's kEntityName, so each test class inserts into its own
    // entity.
    template<class T> T *insert() { return context->insertNewObject<T>(QString::fromLatin1(T::kEntityName)); }

    // Inserts one line per amount, in the given order; an empty list gives a document without
    // lines.
    TestDoc *docWithLines(std::initializer_list<int> amounts)
    {
        auto *doc = insert<TestDoc>();
        for (int amount : amounts) {
            auto *line = insert<TestLine>();
            line->setAmount(Decimal(amount));
            doc->addLine(line);
        }
        return doc;
    }

    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;

private:
    QTemporaryDir m_dir;
};

// Counts the change notifications an object sends per key.
class ChangeCounter : public KeyValueObserver
{
public:
    ChangeCounter(KeyValueObservable *object, const QStringList &keys)
        : m_object(object)
    {
        for (const QString &key : keys)
            object->addObserver(this, key, 0);
    }
    void observeValueForKeyPath(const QString &keyPath, KeyValueObservable *, const KeyValueChange &, void *) override
    {
        // Counts each notification under the key path the object passes back.
        ++counts[keyPath];
    }
    QHash<QString, int> counts;

private:
    KeyValueObservable *m_object;
};
