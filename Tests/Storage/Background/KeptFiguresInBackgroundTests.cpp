// The kept figures a store lacks, computed in the background while the window's context changes and saves
// what they read (payments, sent dates, prices, quantities, stock, a shared tax rate): whenever the repair
// ends, every figure in the store is null or what its object computes; stopped half way, as the store
// closes, every save of the window is there and the next repair computes what is left.
#include "Storage/Background/KeptFiguresInBackground.h"
#include "OutsideConnection.h"
#include "TestDecimals.h"
#include "Model/ModelFixture.h"

#include "Model/Derived/INKeptBalance.h"
#include "Model/Derived/INKeptStock.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOStock.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectID.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/StoreIntegrityCheck.h"
#include "Platform/Predicates/Predicate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr int kDocuments = 96;
constexpr int kItems = 12;
// Pages of a few rows: saves of the window fall between and inside many of them.
constexpr int kPageSize = 4;
constexpr int kTimeoutMs = 120000;
constexpr int kTurnMs = 10;

const QString kUnknownBalances
    = QStringLiteral("keptBalance == nil AND sentDate != nil AND entryType.balanceType != 0");

// A store of the application's model with invoices and credit notes, sent, each of one taxed line of an
// item with stock, a third of them paid in part; opened again after a build that keeps none of their
// figures wrote it, so that every figure is unknown.
class KeptFiguresInBackgroundTest : public ModelTest
{
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        auto *currency = insert<MOCurrency>();
        currency->setCode(QStringLiteral("EUR"));
        currency->setRounding(dec("0.01"));
        auto *group = MOClientGroup::insertClientGroupInManagedObjectContext(*context);
        auto *client = insert<MOClient>();
        client->setClientGroup(group);
        MOTaxGroup *taxGroup = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
        MOTaxRule *rule = taxGroup->taxRuleForClientGroup(group);
        rule->setValueForKey(qint64(0), QStringLiteral("tax1Mode"));
        rule->setValueForKey(QVariant::fromValue(dec("19")), QStringLiteral("tax1Rate"));
        auto *taxed = insert<MOItemGroup>();
        taxed->setTaxGroup(taxGroup);
        QList<MOEntryType *> types;
        for (const QString &name : { QStringLiteral("Invoice"), QStringLiteral("CreditNote") }) {
            auto *type = insert<MOEntryType>();
            type->setTypeName(name);
            type->setBalanceType(MOEntry::balanceTypeForEntryTypeName(name));
            types.append(type);
        }
        types.front()->setStockModifier(-1);
        QList<MOItem *> items;
        for (int index = 0; index < kItems; ++index) {
            auto *item = insert<MOItem>();
            item->setTitle(QStringLiteral("Item %1").arg(index));
            auto *stock = insert<MOStock>();
            stock->setItem(item);
            stock->setQuantity(dec("100"));
            items.append(item);
        }
        for (int index = 0; index < kDocuments; ++index) {
            auto *entry = insert<MOEntry>();
            entry->setEntryType(types.at(index % 4 == 3 ? 1 : 0));
            entry->setCurrency(currency);
            entry->setClient(client);
            auto *line = insert<MOLineItem>();
            line->setType(MOLineItem::kItem);
            line->setQuantity1(dec("2"));
            line->setPrice(dec("10"));
            line->setItemGroup(taxed);
            line->setItem(items.at(index % kItems));
            entry->addToLineItems(line);
            entry->setSentDate(QDateTime::currentDateTime().addDays(-3));
            if (index % 3 == 0)
                pay(entry, "5");
        }
        save();
        context.reset();
        coordinator.reset();
        sqlite3 *db = nullptr;
        ASSERT_EQ(openOutsideConnection(path(QStringLiteral("Ambrel.db")), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE Item SET keptStockLeft = NULL; UPDATE Entry SET keptBalance = NULL", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
        open();
        ASSERT_EQ(unknown(), kDocuments + kItems);
    }

    void pay(MOEntry *entry, const char *amount)
    {
        auto *paid = insert<MOPayment>();
        paid->setAmount(dec(amount));
        entry->addToPayments(paid);
    }

    template<class T> QList<T *> all()
    {
        QList<T *> objects;
        for (ManagedObject *object : context->executeFetchRequest(FetchRequest(QString::fromLatin1(T::kEntityName))))
            objects.append(static_cast<T *>(object));
        return objects;
    }

    // Where a page of the repair's thread waits for the main thread (or not): once it is computed, before
    // it is saved.
    struct PageGate
    {
        std::mutex mutex;
        std::condition_variable opened;
        int pages = 0; // computed so far
        std::optional<ManagedObjectID> overtakenBy; // asked: a save of the window changing this object
        bool waiting = false; // asked: the test stops the repair
    };
    enum class AtPage { Save, Count, OvertakeEveryOther, WaitAtTheThird };

    // The repairs of the open, in small pages. `Count`: the pages computed are counted; `OvertakeEveryOther`:
    // every other page computed (each page's first reading, its second after the first was overtaken) waits
    // for a save of the window changing its first object (serveOvertaking); `WaitAtTheThird`: the third page
    // waits for the test (releasePages).
    std::vector<KeptFiguresRepair::Repair> repairs(const std::shared_ptr<PageGate> &gate = {},
                                                   AtPage atPage = AtPage::Save) const
    {
        std::vector<KeptFiguresRepair::Repair> made;
        for (auto missing : { &INKeptStock::missingFigures, &INKeptBalance::missingFigures }) {
            made.push_back(*missing(coordinator->model()));
            made.back().pageSize = kPageSize;
            if (atPage == AtPage::Save)
                continue;
            made.back().keepPage = [gate, atPage, compute = made.back().keepPage](ManagedObjectContext &pageContext,
                                                                                  ManagedObjectContext &reading,
                                                                                  const QList<ManagedObject *> &page,
                                                                                  Error *error) {
                const qsizetype kept = compute(pageContext, reading, page, error);
                std::unique_lock lock(gate->mutex);
                const int number = ++gate->pages;
                if (kept > 0 && atPage == AtPage::OvertakeEveryOther && number % 2 == 1)
                    gate->overtakenBy = page.front()->objectID();
                else if (atPage == AtPage::WaitAtTheThird && number == 3)
                    gate->waiting = true;
                gate->opened.wait_for(lock, std::chrono::milliseconds(kTimeoutMs),
                                      [&gate] { return !gate->overtakenBy && !gate->waiting; });
                return kept;
            };
        }
        return made;
    }

    static void releasePages(PageGate &gate)
    {
        std::lock_guard lock(gate.mutex);
        gate.waiting = false;
        gate.opened.notify_all();
    }

    // On the main thread: the save a page waits for, changing what its first object's figure reads.
    void serveOvertaking(PageGate &gate, QRandomGenerator &random)
    {
        std::lock_guard lock(gate.mutex);
        if (!gate.overtakenBy)
            return;
        ManagedObject *object = context->existingObjectWithID(*gate.overtakenBy);
        if (auto *item = dynamic_cast<MOItem *>(object))
            item->stocks().front()->setQuantity(Decimal(random.bounded(200)));
        else if (auto *entry = dynamic_cast<MOEntry *>(object))
            edit(entry, random);
        save();
        gate.overtakenBy.reset();
        gate.opened.notify_all();
    }

    // How many sent documents keep no balance and items no stock left, in the store.
    qsizetype unknown()
    {
        ManagedObjectContext reader;
        reader.setPersistentStoreCoordinator(coordinator);
        return reader.countForFetchRequest(FetchRequest(QStringLiteral("Entry"), Predicate::parse(kUnknownBalances)))
            + reader.countForFetchRequest(
                FetchRequest(QStringLiteral("Item"), Predicate::parse(QStringLiteral("keptStockLeft == nil"))));
    }

    // Every figure the store keeps is what its object computes from the stored values.
    void expectNoWrongFigure(const char *when)
    {
        SCOPED_TRACE(when);
        ManagedObjectContext reader;
        reader.setPersistentStoreCoordinator(coordinator);
        // An unsaved document type reaches every document: amounts and balances are computed from the
        // lines and payments, not read from kept figures.
        reader.insertNewObject(QStringLiteral("EntryType"));
        for (ManagedObject *object : reader.executeFetchRequest(FetchRequest(QStringLiteral("Entry")))) {
            const auto *entry = static_cast<const MOEntry *>(object);
            const QVariant gross = entry->valueForKey(QStringLiteral("keptGross"));
            if (gross.isValid()) {
                EXPECT_EQ(gross.value<Decimal>(), entry->gross()) << "stale gross of " << entry->objectID().key();
            }
            if (const std::optional<Decimal> kept = entry->keptBalance()) {
                EXPECT_EQ(*kept, entry->totalBalance()) << "stale balance of " << entry->objectID().key();
            }
        }
        for (ManagedObject *object : reader.executeFetchRequest(FetchRequest(QStringLiteral("Item")))) {
            const auto *item = static_cast<const MOItem *>(object);
            if (const std::optional<Decimal> kept = item->keptStockLeft()) {
                EXPECT_EQ(*kept, item->sumOfAvailableItemsInStock())
                    << "stale stock of " << item->title().toStdString();
            }
        }
    }

    // A repair with the window quiet computes every figure left unknown, and none wrong.
    void expectTheNextRepairEndsTheWork(const char *when)
    {
        KeptFiguresInBackground next(*context, repairs());
        next.start();
        ASSERT_TRUE(runToItsEnd(next)) << when;
        expectNoWrongFigure(when);
        EXPECT_EQ(unknown(), 0) << when;
    }

    // One change of a document or of what its figures read.
    void edit(MOEntry *entry, QRandomGenerator &random)
    {
        switch (random.bounded(7)) {
        case 0:
            pay(entry, "7");
            break;
        case 1:
            if (!entry->payments().isEmpty())
                entry->payments().front()->setAmount(Decimal(random.bounded(3000)) / Decimal(100));
            break;
        case 2:
            entry->setSentDate(random.bounded(2) ? QDateTime() : QDateTime::currentDateTime().addDays(-1));
            break;
        case 3:
            entry->lineItems().front()->setPrice(Decimal(random.bounded(5000)) / Decimal(100));
            break;
        case 4:
            entry->lineItems().front()->setQuantity1(Decimal(random.bounded(9)));
            break;
        case 5: {
            const QList<MOStock *> stocks = all<MOStock>();
            stocks.at(random.bounded(int(stocks.size())))->setQuantity(Decimal(random.bounded(200)));
            break;
        }
        default: // a shared input: every document's kept values become unknown
            all<MOTaxRule>().front()->setValueForKey(QVariant::fromValue(Decimal(random.bounded(2500)) / Decimal(100)),
                                                     QStringLiteral("tax1Rate"));
            break;
        }
    }

    // Turns the event loop, as the window does, until the repair is done, calling `between` at each turn
    // (a turn waits a little for events: a user's saves come a few milliseconds apart at the fastest).
    static bool runToItsEnd(KeptFiguresInBackground &repair, const std::function<void()> &between = {})
    {
        QElapsedTimer timer;
        timer.start();
        while (repair.isRunning() && timer.elapsed() < kTimeoutMs) {
            if (between)
                between();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kTurnMs);
        }
        return !repair.isRunning();
    }

};

TEST_F(KeptFiguresInBackgroundTest, RepairUnderEdits_NeverLeavesAWrongFigure_AndTheNextOneEndsTheWork)
{
    QRandomGenerator random(7);
    auto gate = std::make_shared<PageGate>();
    int saves = 0;
    {
        KeptFiguresInBackground repair(*context, repairs(gate, AtPage::OvertakeEveryOther));
        bool finished = false;
        QObject::connect(&repair, &KeptFiguresInBackground::finished, [&finished] { finished = true; });
        repair.start();
        ASSERT_TRUE(runToItsEnd(repair, [&] {
            serveOvertaking(*gate, random);
            // And the user's own edits, of any document.
            const QList<MOEntry *> documents = all<MOEntry>();
            edit(documents.at(random.bounded(int(documents.size()))), random);
            save();
            ++saves;
        }));
        EXPECT_TRUE(finished);
    }
    EXPECT_GT(gate->pages, (kDocuments + kItems) / kPageSize) << "pages read again after a save overtook them";
    EXPECT_GT(saves, 0);
    expectNoWrongFigure("after the repair under edits");
    ASSERT_TRUE(context->isCurrentWithStore()) << "every page is merged once the repair is done";

    expectTheNextRepairEndsTheWork("after the second repair");
}

// A page's sums read every line of the store (seconds at a million lines): read through the window's
// connection, they held its lock, and the window's reads and saves waited for them all that time. Here a
// save of another context holds that lock (it waits after its commit, still inside it) while the page sums,
// changing a stock the sums read: the sums come meanwhile, and the figures the repair leaves are right.
TEST_F(KeptFiguresInBackgroundTest, StockSums_ReadWhileTheWindowsConnectionIsHeld_AndTheFiguresAreRight)
{
    struct Hold
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool summing = false; // a page is about to sum
        bool held = false; // the window's connection is held
        int summed = 0; // pages summed so far
        bool released = false;
    };
    auto hold = std::make_shared<Hold>();
    KeptFiguresRepair::Repair stock = *INKeptStock::missingFigures(coordinator->model());
    stock.keepPage = [hold, compute = stock.keepPage](ManagedObjectContext &pageContext, ManagedObjectContext &reading,
                                                      const QList<ManagedObject *> &page, Error *error) {
        {
            std::unique_lock lock(hold->mutex);
            hold->summing = true;
            hold->changed.notify_all();
            hold->changed.wait_for(lock, std::chrono::milliseconds(kTimeoutMs), [&hold] { return hold->held; });
        }
        const qsizetype kept = compute(pageContext, reading, page, error);
        std::lock_guard lock(hold->mutex);
        ++hold->summed;
        hold->changed.notify_all();
        return kept;
    };
    KeptFiguresInBackground repair(*context, { stock });
    repair.start();
    QElapsedTimer timer;
    timer.start();
    const auto summing = [&hold] {
        std::lock_guard lock(hold->mutex);
        return hold->summing;
    };
    while (!summing() && timer.elapsed() < kTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kTurnMs);
    ASSERT_TRUE(summing());

    std::thread writer([this, hold] {
        ManagedObjectContext other(ManagedObjectContext::ConcurrencyType::PrivateQueue);
        other.setPersistentStoreCoordinator(coordinator);
        other.performAndWait([&] {
            const QList<ManagedObject *> stocks = other.executeFetchRequest(FetchRequest(QStringLiteral("Stock")));
            static_cast<MOStock *>(stocks.front())->setQuantity(dec("55"));
            other.setSaveMetadataProvider([] { return SaveAdditions(); }, [hold](bool, qint64) {
                std::unique_lock lock(hold->mutex);
                hold->held = true;
                hold->changed.notify_all();
                hold->changed.wait_for(lock, std::chrono::milliseconds(kTimeoutMs), [&hold] { return hold->released; });
            });
            Error error;
            EXPECT_TRUE(other.save(&error)) << error.toString().toStdString();
        });
    });
    bool summedWhileHeld = false;
    {
        std::unique_lock lock(hold->mutex);
        hold->changed.wait_for(lock, std::chrono::milliseconds(kTimeoutMs), [&hold] { return hold->held; });
        // Long enough for a dozen items' sums; a page that waits for the lock waits until the release.
        summedWhileHeld = hold->changed.wait_for(lock, std::chrono::seconds(10), [&hold] { return hold->summed > 0; });
        hold->released = true;
        hold->changed.notify_all();
    }
    writer.join();
    EXPECT_TRUE(summedWhileHeld) << "the page's sums waited for the window's connection";
    ASSERT_TRUE(runToItsEnd(repair));
    // The page read before the save it waited beside took effect (its context older): read again.
    EXPECT_GE(hold->summed, 2);
    expectNoWrongFigure("after the repair beside a held connection");
    ManagedObjectContext reader;
    reader.setPersistentStoreCoordinator(coordinator);
    EXPECT_EQ(reader.countForFetchRequest(
                  FetchRequest(QStringLiteral("Item"), Predicate::parse(QStringLiteral("keptStockLeft == nil")))),
              0);
}

// While the window reads a list on another thread, the repair computes no page: a page's commit interrupted
// the read, and its merge made the answer stale, page after page (at 100,000 documents a page a few
// hundred milliseconds, a list a second or two); the window then fetched the list itself. Let go, the
// repair ends its work.
TEST_F(KeptFiguresInBackgroundTest, WhileTheWindowReadsAList_NoPageIsComputed_ThenTheRepairEnds)
{
    auto gate = std::make_shared<PageGate>();
    std::shared_ptr<void> reading = coordinator->holdBackgroundWrites();
    KeptFiguresInBackground repair(*context, repairs(gate, AtPage::Count));
    repair.start();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kTurnMs);
    {
        std::lock_guard lock(gate->mutex);
        EXPECT_EQ(gate->pages, 0) << "a page was computed while the window read a list";
    }
    EXPECT_TRUE(repair.isRunning());
    EXPECT_EQ(unknown(), kDocuments + kItems);

    reading.reset();
    ASSERT_TRUE(runToItsEnd(repair));
    EXPECT_EQ(unknown(), 0);
    expectNoWrongFigure("after the repair that waited for the list");
}

TEST_F(KeptFiguresInBackgroundTest, StoppedHalfWayAsTheStoreCloses_LosesNoSave_AndTheNextOpenEndsTheWork)
{
    QRandomGenerator random(11);
    const qsizetype paymentsBefore = all<MOPayment>().size();
    int paid = 0;
    auto gate = std::make_shared<PageGate>();
    {
        KeptFiguresInBackground repair(*context, repairs(gate, AtPage::WaitAtTheThird));
        repair.start();
        // The window pays documents until the repair's third page waits.
        QElapsedTimer timer;
        timer.start();
        const auto thirdPageWaits = [&gate] {
            std::lock_guard lock(gate->mutex);
            return gate->waiting;
        };
        while (!thirdPageWaits() && timer.elapsed() < kTimeoutMs) {
            pay(all<MOEntry>().at(random.bounded(kDocuments)), "3");
            save();
            ++paid;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kTurnMs);
        }
        ASSERT_TRUE(thirdPageWaits());
        ASSERT_TRUE(repair.isRunning());
        pay(all<MOEntry>().front(), "3");
        ++paid;
        // As the document closes: the repair stops after the page under way, the last edit is saved.
        releasePages(*gate);
        repair.stop();
        EXPECT_FALSE(repair.isRunning());
        save();
    }
    // Stopped after a few pages (the one under way when it stopped, read again where a save overtook it).
    // Counted as pages, not as figures left: the window's payments keep their documents' figures, as many
    // as it made before the third page (dozens where commits wait for the disk).
    EXPECT_LT(gate->pages, (kDocuments + kItems) / kPageSize / 2) << "stopped after a few pages";
    EXPECT_GT(unknown(), 0) << "left for the next open";
    expectNoWrongFigure("stopped");
    context.reset();
    coordinator.reset();

    open();
    EXPECT_EQ(all<MOPayment>().size(), paymentsBefore + paid);
    expectNoWrongFigure("reopened");
    expectTheNextRepairEndsTheWork("after the next repair");
}

// The window saves without a pause while the repair lists and computes, and the full integrity check reads
// the store beside them: both end meanwhile, no save waits long, every save is there and no figure is wrong.
// A listing interrupted by the window's saves was read again only a few times, then given up: under a window
// saving faster than it read, nothing was repaired until the next open.
TEST_F(KeptFiguresInBackgroundTest, RepairAndFullCheck_EndWhileTheWindowSavesWithoutPause)
{
    QRandomGenerator random(5);
    const qsizetype paymentsBefore = all<MOPayment>().size();
    auto gate = std::make_shared<PageGate>();
    StoreIntegrityCheck check(path(QStringLiteral("Ambrel.db")), StoreIntegrityCheck::Depth::Full);
    KeptFiguresInBackground repair(*context, repairs(gate, AtPage::Count));
    repair.start();
    int paid = 0;
    qint64 longestSave = 0;
    QElapsedTimer timer;
    timer.start();
    while ((repair.isRunning() || !check.isDone()) && timer.elapsed() < kTimeoutMs) {
        pay(all<MOEntry>().at(random.bounded(kDocuments)), "3");
        QElapsedTimer saving;
        saving.start();
        save();
        longestSave = std::max(longestSave, saving.elapsed());
        ++paid;
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(repair.isRunning());
    const StoreIntegrityCheck::Verdict verdict = check.verdict();
    EXPECT_TRUE(verdict.known);
    EXPECT_TRUE(verdict.finding.isEmpty()) << verdict.finding.toStdString();
    // The items' pages, which no payment touches, and the documents' after them.
    EXPECT_GT(gate->pages, kItems / kPageSize) << "the repair listed and computed its pages";
    // Well below the save's busy timeout (5 s), which it would fail past.
    EXPECT_LT(longestSave, 3000);
    EXPECT_EQ(all<MOPayment>().size(), paymentsBefore + paid);
    expectNoWrongFigure("after the repair beside the saves");

    expectTheNextRepairEndsTheWork("after the second repair");
}

} // namespace
