#include "Interchange/XML/InterchangeFixture.h"
#include "OutsideConnection.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOStock.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/AmbrelModel.h"
#include "Model/Numbering/INNumberRoll.h"
#include "Model/Parameters/ContextParameters.h"
#include "Additions/ContextAdditions.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Interchange/XML/INXMLImportRecord.h"
#include "Storage/Background/INCoreDataBackgroundPerformer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <iostream>
#include <map>
#include <string>
#include <thread>

namespace {

// The indexes of the store file at `file`, read past the object store.
QStringList indexesOfFile(const QString &file)
{
    sqlite3 *db = nullptr;
    QStringList names;
    if (openOutsideConnection(file, &db, SQLITE_OPEN_READONLY) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name",
                                     -1, &statement, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return names;
}

QByteArray file(const char *children)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<objects xmlns=\"urn:test\">") + children
        + "</objects>\n";
}

template<class T> T *lastObjectOf(ManagedObjectContext &context, const char *key, const QString &value)
{
    return ContextAdditions::lastObjectWithValue<T>(context, QString::fromLatin1(key), value);
}

} // namespace

// The automatic save, scheduled by every page the import saves, waits for the import's end on any
// platform: run in the middle, it would store part of an import that must be all or nothing. The import
// turns the event loop with everything let through; after it, the save runs.
TEST_F(InterchangeTest, ImportInPages_HoldsTheScheduledSaveUntilItsEnd)
{
    fillDatabase();
    save();
    const QString exported = exportToFile(*context, QStringLiteral("whole.xml"));
    std::unique_ptr<ManagedObjectContext> copy = emptyDatabase(QStringLiteral("copy.db"));
    ScheduledSave scheduled(*copy);
    for (const int cancelAfter : {-1, 3}) {
        SCOPED_TRACE(cancelAfter);
        LoopTurningProgress progress(scheduled);
        progress.cancelAfter = cancelAfter;
        INXMLImportController controller(*copy);
        controller.setElementsPerPage(2);
        controller.setProgress(&progress);
        EXPECT_EQ(controller.importFromURL(exported), cancelAfter < 0);
        EXPECT_GT(progress.turns, 1);
        EXPECT_EQ(progress.savesDuringTheWork, 0);
        EXPECT_EQ(scheduled.fired, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(scheduled.fired, 1);
        scheduled.fired = 0;
    }
    EXPECT_EQ(count(*copy, "Entry"), count(*context, "Entry")) << "the cancelled import left nothing";
}

TEST_F(InterchangeTest, WholeDatabase_SurvivesExportImportAndExportAgain)
{
    fillDatabase();
    save();
    const QString first = exportToFile(*context, QStringLiteral("first.xml"));

    std::unique_ptr<ManagedObjectContext> copy = emptyDatabase(QStringLiteral("copy.db"));
    Error error;
    ASSERT_TRUE(INXMLImportController(*copy).importFromURL(first, &error)) << error.toString().toStdString();
    const QString second = exportToFile(*copy, QStringLiteral("second.xml"));
    if (qEnvironmentVariableIsSet("AMBREL_KEEP_EXPORT"))
        QFile::copy(first, qEnvironmentVariable("AMBREL_KEEP_EXPORT"));
    EXPECT_EQ(normalisedIds(contents(first)).toStdString(), normalisedIds(contents(second)).toStdString());

    // What the file does not show by itself: links, flags and instants came over.
    MOEntry *credit = lastObjectOf<MOEntry>(*copy, "nr", QStringLiteral("G-1"));
    MOEntry *invoice = lastObjectOf<MOEntry>(*copy, "nr", QStringLiteral("R-0012"));
    ASSERT_TRUE(credit && invoice);
    EXPECT_EQ(credit->sourceEntries(), QList<MOEntry *>{invoice});
    EXPECT_EQ(invoice->entryDate(), QDateTime(QDate(2021, 3, 27), QTime(0, 0), QTimeZone("Europe/Berlin")));
    EXPECT_EQ(invoice->dueDate(), QDateTime(QDate(2021, 3, 29), QTime(0, 0), QTimeZone("Europe/Berlin")));
    EXPECT_EQ(invoice->emailedAt(), QDateTime(QDate(2021, 3, 28), QTime(14, 5, 9), QTimeZone("Europe/Berlin")));
    EXPECT_FALSE(contents(first).contains("<quantity2>9</quantity2>")) << "a line without a second quantity";
    EXPECT_FALSE(contents(first).contains("Scanned receipt")) << "a line of an attachable document";
    MOClient *both = lastObjectOf<MOClient>(*copy, "nr", QStringLiteral("B-1"));
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->isClient());
    EXPECT_TRUE(both->isSupplier());
    EXPECT_EQ(lastObjectOf<MOClient>(*copy, "nr", QStringLiteral("K-0007"))->bankSepa(),
              QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(lastObjectOf<MOItem>(*copy, "nr", QStringLiteral("I-2"))->category(), nullptr);
    EXPECT_FALSE(lastObjectOf<MOProject>(*copy, "nr", QStringLiteral("P-1"))->isActive());
    const QList<MOLineItem *> lines = MOLineItem::sortedByOrder(invoice->lineItems());
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[1]->usesSecondQuantity());
    EXPECT_EQ(lines[1]->valueForAttributeName(QStringLiteral("Batch")).toString(), QStringLiteral("B7"));
    // An attachable document keeps its payments.
    EXPECT_EQ(count(*copy, "Payment"), 3);
    // The import is saved, page by page.
    EXPECT_FALSE(copy->hasChanges());
}

// An exporter that lets go of objects after every document writes the same file: references reach clients,
// contacts, items, types and earlier documents by identity, not through objects kept in memory.
TEST_F(InterchangeTest, ExportReleasingObjectsAfterEveryDocument_WritesTheSameFile)
{
    fillDatabase();
    save();
    const QByteArray whole = contents(exportToFile(*context, QStringLiteral("whole.xml")));

    ManagedObjectContext reader;
    reader.setUndoManager(nullptr);
    reader.setPersistentStoreCoordinator(coordinator);
    INXMLExporter exporter(reader);
    exporter.setReleasesObjectsEvery(1);
    Error error;
    ASSERT_TRUE(exporter.exportAll(path(QStringLiteral("paged.xml")), &error)) << error.toString().toStdString();
    EXPECT_EQ(contents(path(QStringLiteral("paged.xml"))).toStdString(), whole.toStdString());
    EXPECT_EQ(reader.objectCount(), 0) << "nothing is kept once the file is written";
}

// A saved database is read on threads of its own; a context with unsaved changes is read where it is, so
// the file shows what the context holds, and both ways give the same bytes.
TEST_F(InterchangeTest, ExportOfUnsavedChanges_WritesTheContextAsItStandsAndTheSameBytesOnceSaved)
{
    fillDatabase();
    const QByteArray unsaved = contents(exportToFile(*context, QStringLiteral("unsaved.xml")));
    save();
    EXPECT_EQ(contents(exportToFile(*context, QStringLiteral("saved.xml"))).toStdString(), unsaved.toStdString());

    lastObjectOf<MOEntry>(*context, "nr", QStringLiteral("R-0012"))->setNr(QStringLiteral("R-0099"));
    const QByteArray changed = contents(exportToFile(*context, QStringLiteral("changed.xml")));
    EXPECT_TRUE(changed.contains("<nr>R-0099</nr>"));
    EXPECT_FALSE(changed.contains("<nr>R-0012</nr>"));
}

TEST_F(InterchangeTest, EmptyDatabase_GivesAnEmptyRootThatImportsNothing)
{
    const QString exported = exportToFile(*context, QStringLiteral("empty.xml"));
    EXPECT_TRUE(contents(exported).contains("<objects xmlns="));
    std::unique_ptr<ManagedObjectContext> copy = emptyDatabase(QStringLiteral("copy.db"));
    ASSERT_TRUE(INXMLImportController(*copy).importFromURL(exported));
    EXPECT_FALSE(copy->hasChanges());
}

TEST_F(InterchangeTest, ForbiddenCharacters_AreLeftOutAndTheFileParses)
{
    auto *client = insert<MOClient>();
    client->setCompany(QString::fromUtf16(u"A\x0001" u"B\xFFFF" u"C") + QChar(0xD800) + u'D');
    const QString exported = exportToFile(*context, QStringLiteral("clean.xml"));
    EXPECT_TRUE(contents(exported).contains("<company>ABCD</company>"));
}

TEST_F(InterchangeTest, ExportToAnUnwritablePlace_FailsAndLeavesNothing)
{
    Error error;
    EXPECT_FALSE(INXMLExporter(*context).exportAll(path(QStringLiteral("missing/folder/out.xml")), &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("out.xml")));
}

// A store that can no longer be read fails the export with the reason; nothing is written.
TEST_F(InterchangeTest, ExportOfAnUnreadableStore_FailsAndLeavesNothing)
{
    fillDatabase();
    save();
    ManagedObjectContext readContext;
    readContext.setUndoManager(nullptr);
    readContext.setPersistentStoreCoordinator(openedStore(QStringLiteral("Ambrel.db")));
    {
        QFile store(path(QStringLiteral("Ambrel.db")));
        ASSERT_TRUE(store.open(QIODevice::ReadWrite));
        store.write(QByteArray(int(store.size()), 'x'));
    }
    const QString target = path(QStringLiteral("unreadable.xml"));
    Error error;
    EXPECT_FALSE(INXMLExporter(readContext).exportAll(target, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("could not be read")))
        << error.localizedDescription().toStdString();
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(InterchangeTest, HostileFiles_AreRefusedAndImportNothing)
{
    writeFile(path(QStringLiteral("secret.txt")), "top secret");
    const QByteArray external = "<?xml version=\"1.0\"?>\n<!DOCTYPE objects [<!ENTITY x SYSTEM \"file://"
        + path(QStringLiteral("secret.txt")).toUtf8()
        + "\">]>\n<objects><client><company>&x;</company></client></objects>\n";
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE objects [<!ENTITY l0 \"ha\">";
    for (int i = 1; i <= 10; ++i)
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" + QByteArray("&l").append(QByteArray::number(i - 1)).append(';').repeated(10) + "\">";
    laughs += "]>\n<objects><client><company>&l10;</company></client></objects>\n";
    const QByteArray undefined = file("<client><company>&x;</company></client>");
    // A document type alone, naming an outside file, or bringing one in through a parameter entity.
    const QByteArray externalType = "<?xml version=\"1.0\"?>\n<!DOCTYPE objects SYSTEM \"file://"
        + path(QStringLiteral("secret.txt")).toUtf8() + "\">\n<objects><client><company>A</company></client></objects>\n";
    const QByteArray parameter = "<?xml version=\"1.0\"?>\n<!DOCTYPE objects [<!ENTITY % p SYSTEM \"file://"
        + path(QStringLiteral("secret.txt")).toUtf8() + "\"> %p;]>\n<objects><client><company>A</company></client></objects>\n";
    const QByteArray internalType = "<?xml version=\"1.0\"?>\n<!DOCTYPE objects [<!ELEMENT objects ANY>]>\n<objects/>\n";
    const QByteArray broken = file("<client><company>open</client>");
    const QByteArray other = "<html><body/></html>";
    for (const QByteArray &bytes : {external, laughs, undefined, externalType, parameter, internalType, broken, other,
                                     QByteArray("not xml"), QByteArray()}) {
        writeFile(path(QStringLiteral("hostile.xml")), bytes);
        Error error;
        EXPECT_FALSE(INXMLImportController(*context).importFromURL(path(QStringLiteral("hostile.xml")), &error))
            << bytes.left(60).toStdString();
        EXPECT_FALSE(error.localizedDescription().isEmpty());
        EXPECT_FALSE(error.localizedDescription().contains(QStringLiteral("top secret")));
        EXPECT_FALSE(context->hasChanges()) << bytes.left(60).toStdString();
    }
}

TEST_F(InterchangeTest, WrongValue_RollsTheWholeImportBackWithoutARedo)
{
    auto *existing = insert<MOClient>();
    existing->setCompany(QStringLiteral("Existing"));
    save();
    existing->setCompany(QStringLiteral("Edited, unsaved"));
    const ManagedObjectHold held(existing);
    context->undoManager()->removeAllActions();
    const struct {
        const char *children;
        const char *mentioned;
    } cases[] = {
        {"<client><nr>1</nr></client><catalog><title>T</title><item><price>abc</price></item></catalog>", "abc"},
        {"<client><nr>2</nr><counterValue>many</counterValue></client>", "many"},
        {"<entry><entryDate>2021-02-30T00:00:00Z</entryDate></entry>", "2021-02-30"},
        {"<entry><discount>NaN</discount></entry>", "NaN"},
        {"<entry><sentDate>2021-03-01T00:00:00Z trailing</sentDate></entry>", "trailing"},
    };
    for (const auto &c : cases) {
        writeFile(path(QStringLiteral("wrong.xml")), file(c.children));
        Error error;
        EXPECT_FALSE(INXMLImportController(*context).importFromURL(path(QStringLiteral("wrong.xml")), &error));
        EXPECT_TRUE(error.localizedDescription().contains(QString::fromLatin1(c.mentioned)))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(count(*context, "Client"), 1) << c.children;
        EXPECT_EQ(count(*context, "Item"), 0) << c.children;
        EXPECT_EQ(count(*context, "Entry"), 0) << c.children;
        EXPECT_EQ(existing->company(), QStringLiteral("Edited, unsaved"));
        EXPECT_FALSE(context->undoManager()->canRedo());
        EXPECT_FALSE(context->undoManager()->canUndo());
    }
}

TEST_F(InterchangeTest, SuccessfulImport_IsOneUndoStep)
{
    writeFile(path(QStringLiteral("two.xml")),
              file("<client><company>A</company></client><client><company>B</company></client>"
                   "<entry><client ref=\"nothing\"/><nr>1</nr></entry>"));
    ASSERT_TRUE(INXMLImportController(*context).importFromURL(path(QStringLiteral("two.xml"))));
    EXPECT_GE(count(*context, "Client"), 2);
    ASSERT_EQ(context->undoManager()->undoCount(), 1);
    EXPECT_EQ(context->undoManager()->undoActionName(), QStringLiteral("Import"));
    context->undoManager()->undo();
    context->processPendingChanges();
    EXPECT_EQ(count(*context, "Client"), 0);
    EXPECT_EQ(count(*context, "Entry"), 0);
}

TEST_F(InterchangeTest, Cancelling_RollsBackAndSaysSo)
{
    writeFile(path(QStringLiteral("three.xml")), file("<client><company>A</company></client><client/><client/>"));
    RecordingProgress progress;
    progress.cancelAfter = 2;
    INXMLImportController controller(*context);
    controller.setProgress(&progress);
    Error error;
    EXPECT_FALSE(controller.importFromURL(path(QStringLiteral("three.xml")), &error));
    EXPECT_EQ(error.code(), INXMLImportController::kCancelledCode);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(progress.closed, 1);
    EXPECT_EQ(progress.titles.value(0), QStringLiteral("Importing XML ..."));
    EXPECT_EQ(progress.titles.value(1), QStringLiteral("Client - A..."));
}

TEST_F(InterchangeTest, ProgressTitles_NameEachPrincipalElementWithItsLabel)
{
    writeFile(path(QStringLiteral("titles.xml")),
              file("<client><contact><firstName>Ann</firstName></contact></client>"
                   "<catalog><title>Tools</title><item><title>Bolt</title></item></catalog>"
                   "<entryType><label>Report</label></entryType><entry><nr>R-7</nr></entry>"));
    RecordingProgress progress;
    INXMLImportController controller(*context);
    controller.setProgress(&progress);
    ASSERT_TRUE(controller.importFromURL(path(QStringLiteral("titles.xml"))));
    // A client without company is named by its last contact; a document type moves nothing.
    const QStringList expected = {QStringLiteral("Importing XML ..."), QStringLiteral("Client - Ann ..."),
                                  QStringLiteral("Catalog - Tools..."), QStringLiteral("Item - Bolt..."),
                                  QStringLiteral("Entry - R-7...")};
    EXPECT_EQ(progress.titles.mid(0, expected.size()), expected);
    EXPECT_EQ(progress.closed, 1);
}

TEST_F(InterchangeTest, ScheduledSaves_WaitUntilTheImportHasEnded)
{
    // The database document saves every change at the next turn of the event loop; the import turns the
    // loop for its progress, and a save then would put half an import on disk.
    writeFile(path(QStringLiteral("saves.xml")),
              file("<client><company>A</company></client><client><company>B</company></client>"
                   "<client><company>C</company></client>"));
    QTimer autosave;
    autosave.setSingleShot(true);
    autosave.setInterval(0);
    int saves = 0;
    QObject::connect(&autosave, &QTimer::timeout, [&] {
        ++saves;
        EXPECT_TRUE(context->save());
    });
    QObject::connect(context.get(), &ManagedObjectContext::objectsDidChange, &autosave, qOverload<>(&QTimer::start));
    insert<MOItem>()->setTitle(QStringLiteral("Before"));
    context->processPendingChanges();
    ASSERT_TRUE(INXMLImportController(*context).importFromURL(path(QStringLiteral("saves.xml"))));
    EXPECT_EQ(saves, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_GE(count(*context, "Client"), 3);
}

TEST_F(InterchangeTest, GroupsInAnotherOrder_AreReadInTheFormatsOrder)
{
    writeFile(path(QStringLiteral("order.xml")),
              file("<entry><client ref=\"Client1\"/><nr>E</nr></entry><client id=\"Client1\"><nr>K</nr></client>"));
    const QStringList indexes = indexesOfFile(path(QStringLiteral("Ambrel.db")));
    ASSERT_TRUE(indexes.contains(QStringLiteral("LineItem_entry")));
    ASSERT_TRUE(INXMLImportController(*context).importFromURL(path(QStringLiteral("order.xml"))));
    EXPECT_EQ(indexesOfFile(path(QStringLiteral("Ambrel.db"))), indexes) << "made again after the second reading";
    EXPECT_EQ(count(*context, "Client"), 1);
    MOEntry *entry = lastObjectOf<MOEntry>(*context, "nr", QStringLiteral("E"));
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->client());
    EXPECT_EQ(entry->client()->nr(), QStringLiteral("K"));
}

TEST_F(InterchangeTest, LineWithoutItemNumber_IsNotLinkedToAnItemWithoutNumber)
{
    insert<MOItem>()->setTitle(QStringLiteral("No number"));
    auto *numbered = insert<MOItem>();
    numbered->setNr(QStringLiteral("77"));
    // The import lets go of the objects nobody holds.
    const ManagedObjectHold held(numbered);
    writeFile(path(QStringLiteral("lines.xml")),
              file("<entry><lines><lineItem><item ref=\"Item9\"/></lineItem><lineItem><item nr=\"77\"/></lineItem>"
                   "<other/><note>n</note></lines></entry>"));
    ASSERT_TRUE(INXMLImportController(*context).importFromURL(path(QStringLiteral("lines.xml"))));
    const QList<MOLineItem *> lines
        = MOLineItem::sortedByOrder(ContextAdditions::fetchObjectsForEntityName<MOLineItem>(*context, "LineItem"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0]->item(), nullptr);
    EXPECT_EQ(lines[1]->item(), numbered);
    EXPECT_EQ(lines[2]->order(), 3);
}

TEST_F(InterchangeTest, NumberCounters_AreRaisedPastTheImportedNumbers)
{
    ContextParameters::setParameterObjectValue(*context, 5, QStringLiteral("INCounterClient"));
    auto *invoices = MOEntryType::insertBuiltInEntryTypeForName(QStringLiteral("Invoice"), *context);
    invoices->setCounter(3);
    const ManagedObjectHold held(invoices);
    writeFile(path(QStringLiteral("numbers.xml")),
              file("<client><nr>K-40</nr><counterValue>40</counterValue></client>"
                   "<catalog><title>C</title><item><counterValue>9</counterValue><price>1</price></item></catalog>"
                   "<entry type=\"Invoice\"><nr>R-17</nr><counterValue>17</counterValue></entry>"));
    ASSERT_TRUE(INXMLImportController(*context).importFromURL(path(QStringLiteral("numbers.xml"))));
    EXPECT_EQ(ContextParameters::parameterObjectValueForName(*context, QStringLiteral("INCounterClient")).toInt(), 40);
    EXPECT_EQ(ContextParameters::parameterObjectValueForName(*context, QStringLiteral("INCounterItem")).toInt(), 9);
    EXPECT_EQ(invoices->counter(), 18);
}

TEST_F(InterchangeTest, ReaderDefaults_FollowTheFormat)
{
    writeFile(path(QStringLiteral("defaults.xml")),
              file("<client><company>NoNr</company></client>"
                   "<client><nr>K1</nr><usesGrossPrices>false</usesGrossPrices>"
                   "<payment><amount>5</amount></payment></client>"
                   "<entry><recurring mode=\"fortnight\">0</recurring><accepted>no</accepted><currencyRate>0</currencyRate>"
                   "<referencedEntry ref=\"Entry99\"/></entry>"
                   "<entry type=\"Estimate\"/><entry type=\"Estimate\"/>"));
    ASSERT_TRUE(INXMLImportController(*context).importFromURL(path(QStringLiteral("defaults.xml"))));
    MOClient *numbered = lastObjectOf<MOClient>(*context, "nr", QStringLiteral("K1"));
    MOClient *unnumbered = lastObjectOf<MOClient>(*context, "company", QStringLiteral("NoNr"));
    ASSERT_TRUE(numbered && unnumbered);
    // No number format in this database: the number is empty, but the counter moved.
    EXPECT_EQ(unnumbered->counterValue(), 1);
    EXPECT_EQ(unnumbered->contacts().size(), 1);
    EXPECT_EQ(numbered->taxCalculationStrategy(), 2);
    ASSERT_EQ(numbered->payments().size(), 1);
    ASSERT_TRUE(numbered->payments()[0]->paymentType());
    EXPECT_EQ(numbered->payments()[0]->paymentType()->name(), QStringLiteral("Default"));
    const QList<MOEntry *> entries = ContextAdditions::fetchObjectsForEntityName<MOEntry>(*context, "Entry");
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->entryType()->typeName(), QStringLiteral("Invoice"));
    EXPECT_EQ(entries[0]->recurringPeriod(), 1);
    EXPECT_EQ(entries[0]->recurringMode(), QStringLiteral("monthly"));
    EXPECT_EQ(entries[0]->status(), 2);
    // A zero rate is 1; an absent one stays absent, which the model takes as 1.
    EXPECT_EQ(entries[0]->currencyRate(), Decimal(1));
    EXPECT_EQ(entries[1]->currencyRate(), std::nullopt);
    EXPECT_EQ(entries[1]->entryType(), entries[2]->entryType());
    EXPECT_EQ(count(*context, "EntryType"), 2);
}

TEST_F(InterchangeTest, BackgroundImport_IsSavedAndMergedOrLeavesNothing)
{
    INCoreDataBackgroundPerformer performer;
    performer.setManagedObjectContext(context.get());
    // A progress sheet is a window: it may be asked only on the main thread.
    struct MainThreadProgress : RecordingProgress
    {
        bool isCancelled() const override
        {
            ++asked;
            askedElsewhere += QThread::currentThread() != QCoreApplication::instance()->thread() ? 1 : 0;
            return RecordingProgress::isCancelled();
        }
        mutable std::atomic<int> asked = 0;
        mutable std::atomic<int> askedElsewhere = 0;
    } progress;
    INXMLImportController controller(*context);
    controller.setProgress(&progress);
    const auto run = [&](const QByteArray &bytes, Error *error) {
        writeFile(path(QStringLiteral("background.xml")), bytes);
        std::optional<bool> outcome;
        controller.importFromURL_(path(QStringLiteral("background.xml")), performer,
                                  [&](bool imported, const Error &failure) {
                                      EXPECT_EQ(QThread::currentThread(), context->thread());
                                      outcome = imported;
                                      *error = failure;
                                  });
        const QDeadlineTimer deadline(30000);
        while (!outcome && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        performer.finishPendingWork();
        QCoreApplication::processEvents();
        return outcome.value_or(false);
    };
    Error error;
    EXPECT_FALSE(run(file("<client><company>A</company></client><client><dueDays>x</dueDays></client>"), &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("“x”")));
    EXPECT_EQ(count(*context, "Client"), 0);
    ASSERT_TRUE(run(file("<client><company>A</company></client><client><company>B</company></client>"), &error));
    EXPECT_EQ(count(*context, "Client"), 2);
    EXPECT_EQ(progress.titles.last(), QStringLiteral("Client - B..."));
    EXPECT_GT(progress.asked, 0);
    EXPECT_EQ(progress.askedElsewhere, 0);
    // Saved by the performer, not left in the main context.
    EXPECT_FALSE(context->hasChanges());
}

namespace {

// Names the store and the file the killed import's second process imports, one per line.
const char *const kKilledImportVariable = "AMBREL_TEST_KILLED_IMPORT";

// Tells each element on the process's output, as it is read, and goes on only once the test answers a
// line on the process's input: the test kills the process while it waits there, mid-import.
class TellingProgress : public INXMLImportProgress
{
public:
    void showProgress(const QString &, qint64) override { }
    void setProgress(const QString &title, qint64) override
    {
        std::cout << "ELEMENT " << title.toStdString() << std::endl;
        std::string goOn;
        std::getline(std::cin, goOn);
    }
    void closeProgress() override { }
};

// Counts, at each element the import reads, the documents the database holds on disk; cancels once
// `cancelAfterEntries` documents were read, when set.
class DiskWatchingProgress : public RecordingProgress
{
public:
    explicit DiskWatchingProgress(std::shared_ptr<PersistentStoreCoordinator> coordinator)
    {
        m_probe.setUndoManager(nullptr);
        m_probe.setPersistentStoreCoordinator(std::move(coordinator));
    }
    void setProgress(const QString &title, qint64 value) override
    {
        RecordingProgress::setProgress(title, value);
        entriesRead += title.startsWith(QStringLiteral("Entry - ")) ? 1 : 0;
        storedEntries = std::max(storedEntries, m_probe.countForFetchRequest(FetchRequest(QStringLiteral("Entry"))));
    }
    bool isCancelled() const override { return cancelAfterEntries > 0 && entriesRead > cancelAfterEntries; }

    int cancelAfterEntries = 0;
    int entriesRead = 0;
    qsizetype storedEntries = 0;

private:
    ManagedObjectContext m_probe;
};

// From `fill()` on, no file of the process grows, as on a full disk, until `empty()` or the end: a write
// past the limit fails (EFBIG) instead of ending the process.
class FullDisk
{
public:
    FullDisk() { getrlimit(RLIMIT_FSIZE, &m_room); }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;
    ~FullDisk() { empty(); }
    void fill()
    {
        if (full)
            return;
        full = true;
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 0, m_room.rlim_max };
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    void empty()
    {
        if (!full)
            return;
        full = false;
        setrlimit(RLIMIT_FSIZE, &m_room);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    bool full = false;

private:
    rlimit m_room {};
};

// From the `count`th element read whose title starts with `kind` on, the disk is full: the next page's
// write finds no room for its journal or its pages.
class FillingDisk : public DiskWatchingProgress
{
public:
    FillingDisk(std::shared_ptr<PersistentStoreCoordinator> coordinator, const QString &kind, int count)
        : DiskWatchingProgress(std::move(coordinator))
        , m_kind(kind)
        , m_count(count)
    {
    }
    void setProgress(const QString &title, qint64 value) override
    {
        // Counting the documents on disk waits for a page being written behind: the disk fills after it.
        DiskWatchingProgress::setProgress(title, value);
        if (title.startsWith(m_kind) && --m_count == 0) {
            disk.fill();
            elementsWhenFull = values.size();
        }
    }
    FullDisk disk;
    qsizetype elementsWhenFull = 0; // elements read up to the one that filled it

private:
    QString m_kind;
    int m_count;
};

} // namespace

// A full database imported into itself a few elements a page: every page is saved before the next is read.
class PagedImportTest : public InterchangeTest
{
protected:
    static constexpr int kElementsPerPage = 3;

    void SetUp() override
    {
        InterchangeTest::SetUp();
        fillDatabase();
        // Counters below what the file carries, so that the import raises them.
        ContextParameters::setParameterObjectValue(*context, 2, QStringLiteral("INCounterClient"));
        lastObjectOf<MOEntryType>(*context, "typeName", QStringLiteral("Invoice"))->setCounter(2);
        save();
        entriesBefore = count(*context, "Entry");
        whole = exportToFile(*context, QStringLiteral("whole.xml"));
        before = stored();
    }

    // The database as a new opening of its file reads it: its export and the clients' number counter.
    std::string stored(const QString &file = QStringLiteral("Ambrel.db"))
    {
        ManagedObjectContext readContext;
        readContext.setUndoManager(nullptr);
        readContext.setPersistentStoreCoordinator(openedStore(file));
        return state(readContext);
    }

    // What the main context shows.
    std::string shown() { return state(*context); }

    std::string state(ManagedObjectContext &in)
    {
        const QString exported = exportToFile(in, QStringLiteral("state.xml"));
        return normalisedIds(contents(exported)).toStdString() + "\nINCounterClient "
            + ContextParameters::parameterObjectValueForName(in, QStringLiteral("INCounterClient")).toString().toStdString();
    }

    // The database as its next open leaves it, which takes back the import its marker names: saved, and
    // no step the user could undo.
    std::string storedAfterTheNextOpen(const QString &file = QStringLiteral("Ambrel.db"))
    {
        const std::shared_ptr<PersistentStoreCoordinator> reopened = openedStore(file);
        ManagedObjectContext opening;
        opening.setPersistentStoreCoordinator(reopened);
        Error error;
        bool tookBack = false;
        EXPECT_TRUE(INXMLImportRecord::takeBackUnfinished(opening, &tookBack, &error)) << error.toString().toStdString();
        EXPECT_TRUE(tookBack);
        EXPECT_FALSE(reopened->metadata().contains(INXMLImportRecord::kUnfinishedImportKey));
        EXPECT_FALSE(opening.hasChanges());
        EXPECT_FALSE(opening.undoManager()->canUndo()) << "the take-back is no step the user could undo";
        return state(opening);
    }

    // The file imported into a new database ("copy.db") in pages; null when the import failed.
    std::unique_ptr<ManagedObjectContext> importedCopy()
    {
        std::unique_ptr<ManagedObjectContext> copy = emptyDatabase(QStringLiteral("copy.db"));
        INXMLImportController controller(*copy);
        controller.setElementsPerPage(kElementsPerPage);
        Error error;
        const bool imported = controller.importFromURL(whole, &error);
        EXPECT_TRUE(imported) << error.toString().toStdString();
        return imported ? std::move(copy) : nullptr;
    }

    // The import stopped with the store's own error for a write that found no room.
    static void expectStoppedByAFullDisk(const Error &error)
    {
        const int sqliteCode = error.userInfo().value(QStringLiteral("SQLiteCode")).toInt() & 0xff;
        EXPECT_TRUE(sqliteCode == SQLITE_FULL || sqliteCode == SQLITE_IOERR) << error.toString().toStdString();
        EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("The changes could not be saved")))
            << error.toString().toStdString();
    }

    qsizetype entriesBefore = 0;
    QString whole;
    std::string before;
};

TEST_F(PagedImportTest, CancelOrFailureAfterSeveralPages_LeaveTheDatabaseAsItWas)
{
    QByteArray broken = contents(whole);
    broken.replace("</objects>", "<entry><nr>Last</nr><discount>NaN</discount></entry></objects>");
    writeFile(path(QStringLiteral("broken.xml")), broken);
    const struct {
        const char *name;
        QString file;
        bool cancels;
        int errorCode;
    } cases[] = {
        {"cancelled before the last document", whole, true, INXMLImportController::kCancelledCode},
        {"a wrong value after the last document", path(QStringLiteral("broken.xml")), false, Error::kAppCode},
    };
    ASSERT_GE(entriesBefore, 2);
    for (const auto &c : cases) {
        DiskWatchingProgress progress(coordinator);
        progress.cancelAfterEntries = c.cancels ? int(entriesBefore) - 1 : 0;
        INXMLImportController controller(*context);
        controller.setProgress(&progress);
        controller.setElementsPerPage(kElementsPerPage);
        Error error;
        EXPECT_FALSE(controller.importFromURL(c.file, &error)) << c.name;
        EXPECT_EQ(error.code(), c.errorCode) << c.name << ": " << error.toString().toStdString();
        EXPECT_GT(progress.storedEntries, entriesBefore) << c.name << ": pages reached the disk before the end";
        EXPECT_EQ(stored(), before) << c.name;
        EXPECT_EQ(shown(), before) << c.name;
        EXPECT_FALSE(context->hasChanges()) << c.name;
        EXPECT_FALSE(context->undoManager()->canUndo()) << c.name;
        EXPECT_FALSE(context->undoManager()->canRedo()) << c.name;
    }
}

// The disk fills while the import saves its pages: the page whose write finds no room stops the import
// with the store's own error; the pages saved before stay, marked, as long as the take-back finds no room
// either, and the next open with room takes them back whole.
TEST_F(PagedImportTest, PageWriteOnAFullDisk_StopsTheImportWithItsError_AndNoPageOfItStays)
{
    ASSERT_GE(entriesBefore, 4);
    Error error;
    {
        FillingDisk progress(coordinator, QStringLiteral("Entry - "), int(entriesBefore) - 1);
        INXMLImportController controller(*context);
        controller.setProgress(&progress);
        controller.setElementsPerPage(kElementsPerPage);
        const bool imported = controller.importFromURL(whole, &error);
        ASSERT_FALSE(imported);
        ASSERT_TRUE(progress.disk.full);
        progress.disk.empty();
        EXPECT_GT(progress.storedEntries, entriesBefore) << "pages reached the disk before it was full";
    }
    expectStoppedByAFullDisk(error);
    // The disk still full, the take-back found no room either: nothing of it is pending, and the window
    // shows what the database holds, marked for the next open to take back.
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(context->undoManager()->canUndo());
    EXPECT_EQ(shown(), stored());
    EXPECT_NE(stored(), before);
    EXPECT_TRUE(coordinator->metadata().contains(INXMLImportRecord::kUnfinishedImportKey));
    EXPECT_EQ(storedAfterTheNextOpen(), before);
}

// Undoing an import when the disk fills at one of the undo's saves: the save of the user's own pending
// edit (the take-back has not begun), the take-back's page of deletes, or its giving back of the number
// counters. The user is told; the edit is kept; the window shows what the database holds; no redo is
// offered (it would read the whole file again beside what stayed). An undo that could not begin keeps its
// step, and undoes whole once there is room; a take-back begun is finished by the next open, which leaves
// the user's edit alone.
class UndoOnAFullDiskTest : public PagedImportTest, public testing::WithParamInterface<int>
{
};

TEST_P(UndoOnAFullDiskTest, IsTold_KeepsTheUsersEdit_OffersNoRedo_AndTheNextOpenFinishesIt)
{
    const int fullAtSave = GetParam();
    // The user's edit after the import: a client that was there before renamed, and a new one, whose key
    // follows the import's.
    const ManagedObjectID renamedID = lastObjectOf<MOClient>(*context, "company", QStringLiteral("Müller & Söhne <GmbH>"))->objectID();
    const auto edit = [&] {
        context->undoManager()->disableUndoRegistration();
        static_cast<MOClient *>(context->existingObjectWithID(renamedID))->setCompany(QStringLiteral("Renamed meanwhile"));
        insert<MOClient>()->setCompany(QStringLiteral("Made meanwhile"));
        context->undoManager()->enableUndoRegistration();
    };
    edit();
    const std::string edited = shown();
    context->rollback();

    QList<Error> told;
    INXMLImportController controller(*context);
    controller.setElementsPerPage(kElementsPerPage);
    controller.setErrorPresenter([&told](const Error &error) { told.append(error); });
    Error error;
    ASSERT_TRUE(controller.importFromURL(whole, &error)) << error.toString().toStdString();
    const std::string imported = stored();
    edit();
    ASSERT_TRUE(context->hasChanges());

    FullDisk disk;
    int saves = 0;
    QObject::connect(context.get(), &ManagedObjectContext::willSave, [&] {
        if (++saves == fullAtSave)
            disk.fill();
    });
    context->undoManager()->undo();
    ASSERT_TRUE(disk.full) << "the undo saved " << saves << " times";
    disk.empty();

    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().localizedDescription().startsWith(QStringLiteral("The import of “whole.xml” could not be undone")))
        << told.first().toString().toStdString();
    EXPECT_FALSE(context->undoManager()->canRedo());
    EXPECT_EQ(static_cast<MOClient *>(context->existingObjectWithID(renamedID))->company(), QStringLiteral("Renamed meanwhile"));
    EXPECT_TRUE(lastObjectOf<MOClient>(*context, "company", QStringLiteral("Made meanwhile")));
    if (fullAtSave == 1) {
        // Nothing was taken back: the import stays whole, the edit pending as the save found it, and the
        // step on the menu.
        EXPECT_TRUE(told.first().localizedDescription().endsWith(QStringLiteral("it can be undone again.")))
            << told.first().toString().toStdString();
        EXPECT_EQ(stored(), imported);
        EXPECT_TRUE(context->hasChanges());
        EXPECT_FALSE(coordinator->metadata().contains(INXMLImportRecord::kUnfinishedImportKey));
        ASSERT_TRUE(context->undoManager()->canUndo());
        EXPECT_EQ(context->undoManager()->undoActionName(), QStringLiteral("Import"));
        // With room again the same step undoes the import whole, keeps the edit, and offers the redo.
        context->undoManager()->undo();
        EXPECT_EQ(told.size(), 1);
        EXPECT_FALSE(context->hasChanges());
        EXPECT_EQ(stored(), edited);
        EXPECT_EQ(shown(), edited);
        EXPECT_FALSE(coordinator->metadata().contains(INXMLImportRecord::kUnfinishedImportKey));
        EXPECT_FALSE(context->undoManager()->canUndo());
        EXPECT_EQ(context->undoManager()->redoActionName(), QStringLiteral("Import"));
        return;
    }
    EXPECT_FALSE(context->undoManager()->canUndo());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(shown(), stored());
    EXPECT_NE(stored(), imported);
    EXPECT_TRUE(coordinator->metadata().contains(INXMLImportRecord::kUnfinishedImportKey));
    EXPECT_EQ(storedAfterTheNextOpen(), edited);
}

namespace {

std::string nameOfTheSave(const testing::TestParamInfo<int> &info)
{
    const char *const names[] = { "", "TheUsersEdit", "TheDeletes", "TheCounters" };
    return names[info.param];
}

} // namespace

INSTANTIATE_TEST_SUITE_P(AtEachSave, UndoOnAFullDiskTest, testing::Values(1, 2, 3), nameOfTheSave);

// The second process of the test below: imports the file into the store, three elements a page, telling
// each element it reads on its output and waiting at each for the test's word, until it is killed.
TEST(KilledImportHelper, ImportsUntilKilled)
{
    const QStringList paths = qEnvironmentVariable(kKilledImportVariable).split(QLatin1Char('\n'));
    if (paths.size() != 2)
        GTEST_SKIP() << "runs only as the second process of the killed import test";
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    Error error;
    ASSERT_TRUE(coordinator->addPersistentStore(paths.at(0), &error)) << error.toString().toStdString();
    ManagedObjectContext importing;
    importing.setPersistentStoreCoordinator(coordinator);
    TellingProgress progress;
    INXMLImportController controller(importing);
    controller.setProgress(&progress);
    controller.setElementsPerPage(3);
    ASSERT_TRUE(controller.importFromURL(paths.at(1), &error)) << error.toString().toStdString();
    std::cout << "IMPORTED" << std::endl;
}

// A process killed at any moment of an import leaves a database that opens as it was before the import:
// the pages it saved are taken back at the next open, number counters included. An import that ended is
// kept whole, and nothing is taken back at the next open.
TEST_F(PagedImportTest, ImportKilledAtAnyMoment_IsTakenBackWholeAtTheNextOpen)
{
    ASSERT_TRUE(coordinator->copyStore(path(QStringLiteral("before.db"))));
    const std::string imported = [&] {
        INXMLImportController controller(*context);
        EXPECT_TRUE(controller.importFromURL(whole));
        return shown();
    }();
    ASSERT_NE(imported, before);

    // Imports in a second process into a copy of the database as it was, killing it while it waits at
    // the `killAfter`th element it told (never for 0); the elements it told and whether it was killed.
    const auto importKilledAfter = [&](int killAfter, const QString &file) -> std::pair<int, bool> {
        EXPECT_TRUE(QFile::copy(path(QStringLiteral("before.db")), path(file)));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kKilledImportVariable), path(file) + QLatin1Char('\n') + whole);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=KilledImportHelper.*") });
        EXPECT_TRUE(child.waitForStarted(30000));
        QByteArray output;
        int answered = 0;
        while (child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            output += child.readAllStandardOutput();
            const int told = int(output.count("ELEMENT "));
            if (killAfter > 0 && told >= killAfter)
                break;
            // The child waits at each element it told until it has the word to go on.
            for (; answered < told; ++answered)
                child.write("\n");
            child.waitForBytesWritten(1000);
        }
        const bool killed = child.state() == QProcess::Running;
        if (killed) {
            ::kill(pid_t(child.processId()), SIGKILL);
            EXPECT_TRUE(child.waitForFinished(120000));
        }
        output += child.readAllStandardOutput();
        if (!killed) {
            EXPECT_TRUE(output.contains("IMPORTED")) << output.toStdString();
        }
        return { int(output.count("ELEMENT ")), killed };
    };
    const auto [elements, killedWhole] = importKilledAfter(0, QStringLiteral("whole.db"));
    ASSERT_FALSE(killedWhole);
    ASSERT_GE(elements, 8);
    EXPECT_EQ(stored(QStringLiteral("whole.db")), imported);

    for (const int killAfter : { 1, elements / 4, elements / 2, elements - 1 }) {
        SCOPED_TRACE(killAfter);
        const QString file = QStringLiteral("killed-%1.db").arg(killAfter);
        const bool killed = importKilledAfter(killAfter, file).second;
        ASSERT_TRUE(killed) << "the import ended before the kill";
        if (killAfter >= elements / 2) {
            EXPECT_NE(stored(file), before) << "pages of the import reached the disk before the kill";
        }
        EXPECT_EQ(storedAfterTheNextOpen(file), before);
    }

    // Nothing to take back in a database whose import ended.
    ManagedObjectContext opening;
    opening.setPersistentStoreCoordinator(openedStore(QStringLiteral("whole.db")));
    Error error;
    bool tookBack = true;
    ASSERT_TRUE(INXMLImportRecord::takeBackUnfinished(opening, &tookBack, &error));
    EXPECT_FALSE(tookBack);
    EXPECT_EQ(state(opening), imported);
}

namespace {

// Names the store and the file of the second process of the test below, one per line.
const char *const kKilledInAWriteVariable = "AMBREL_TEST_KILLED_IN_A_WRITE";

// An SQL function of every connection the process opens: it tells that a write reached it, and holds
// that write until the process is killed.
void holdTheWrite(sqlite3_context *, int, sqlite3_value **)
{
    std::cout << "WRITING" << std::endl;
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

int registerHoldTheWrite(sqlite3 *db, const char **, const sqlite3_api_routines *)
{
    return sqlite3_create_function_v2(db, "hold_the_write", 0, SQLITE_UTF8, nullptr, holdTheWrite, nullptr, nullptr,
                                      nullptr);
}

// Runs `sql` on the store file through a connection of its own.
void runOnFile(const QString &file, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(file, &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

} // namespace

// Pages written behind (while the next is read) give the same database as pages written before.
TEST_F(PagedImportTest, PagesWrittenBehind_GiveTheDatabaseOfTheFile)
{
    std::unique_ptr<ManagedObjectContext> copy = emptyDatabase(QStringLiteral("copy.db"));
    INXMLImportController controller(*copy);
    controller.setElementsPerPage(kElementsPerPage);
    controller.setObjectsWrittenBehind(1);
    Error error;
    ASSERT_TRUE(controller.importFromURL(whole, &error)) << error.toString().toStdString();
    EXPECT_FALSE(copy->hasChanges());
    EXPECT_EQ(normalisedIds(contents(exportToFile(*copy, QStringLiteral("copy.xml")))).toStdString(),
              normalisedIds(contents(whole)).toStdString());
    EXPECT_FALSE(copy->persistentStoreCoordinator()->metadata().contains(INXMLImportRecord::kUnfinishedImportKey));
}

// A page whose write, behind the reading of the next one, is refused by the store (here a trigger): the
// import learns of it at the next page's save, stops with the store's error and is taken back whole; the
// user's edit made before the import, saved by it first, stays, and the window shows what the store holds.
TEST_F(PagedImportTest, PageWrittenBehindThatFails_StopsTheImportAtTheNextPage_AndNothingOfItStays)
{
    lastObjectOf<MOEntry>(*context, "nr", QStringLiteral("G-1"))->setHeader(QStringLiteral("The user's edit"));
    const std::string edited = shown();
    ASSERT_NE(edited, before);
    // The first document the import writes fails its page's write.
    runOnFile(path(QStringLiteral("Ambrel.db")),
              QStringLiteral("CREATE TRIGGER refuse AFTER INSERT ON \"Entry\" WHEN (SELECT count(*) FROM \"Entry\") > %1 "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                  .arg(entriesBefore)
                  .toUtf8()
                  .constData());
    DiskWatchingProgress progress(coordinator);
    INXMLImportController controller(*context);
    controller.setProgress(&progress);
    controller.setElementsPerPage(kElementsPerPage);
    controller.setObjectsWrittenBehind(1);
    Error error;
    EXPECT_FALSE(controller.importFromURL(whole, &error));
    EXPECT_EQ(error.userInfo().value(QStringLiteral("SQLiteCode")).toInt() & 0xff, SQLITE_CONSTRAINT)
        << error.toString().toStdString();
    EXPECT_GE(progress.entriesRead, 2) << "the next page was read while the failing one was written";
    EXPECT_GT(progress.storedEntries, 0);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(context->undoManager()->canUndo());
    EXPECT_EQ(stored(), edited);
    EXPECT_EQ(shown(), edited);
    EXPECT_FALSE(coordinator->metadata().contains(INXMLImportRecord::kUnfinishedImportKey));
}

// A page whose write, behind the reading of the next one, finds the disk full: the import learns of it at
// the next page's save and stops with the store's error. The take-back, finding no room either, leaves the
// pages written before marked, and the next open with room takes them back; the user's edit made before
// the import, saved by it first, stays throughout, and the window shows what the store holds.
TEST_F(PagedImportTest, PageWrittenBehindOnAFullDisk_StopsTheImportAtTheNextPage_AndNothingOfItStays)
{
    lastObjectOf<MOEntry>(*context, "nr", QStringLiteral("G-1"))->setHeader(QStringLiteral("The user's edit"));
    const std::string edited = shown();
    ASSERT_NE(edited, before);
    ASSERT_GE(entriesBefore, 4);
    Error error;
    {
        // Full from the first document read: the write of its page fails, and at least a page follows.
        FillingDisk progress(coordinator, QStringLiteral("Entry - "), 1);
        INXMLImportController controller(*context);
        controller.setProgress(&progress);
        controller.setElementsPerPage(kElementsPerPage);
        controller.setObjectsWrittenBehind(1);
        const bool imported = controller.importFromURL(whole, &error);
        ASSERT_FALSE(imported);
        ASSERT_TRUE(progress.disk.full);
        progress.disk.empty();
        // Written before, the import would stop within the page the disk filled in.
        EXPECT_GE(progress.values.size() - progress.elementsWhenFull, kElementsPerPage)
            << "the next page was read while the failing one was written";
    }
    expectStoppedByAFullDisk(error);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(context->undoManager()->canUndo());
    EXPECT_EQ(shown(), stored());
    EXPECT_NE(stored(), edited) << "the pages written before the disk was full stay until the next open";
    EXPECT_TRUE(coordinator->metadata().contains(INXMLImportRecord::kUnfinishedImportKey));
    EXPECT_EQ(storedAfterTheNextOpen(), edited);
}

// The second process of the test below: imports the file into the store, its pages written behind, until
// a write holds (hold_the_write) and the process is killed.
TEST(KilledImportHelper, ImportsUntilKilledInAWrite)
{
    const QStringList paths = qEnvironmentVariable(kKilledInAWriteVariable).split(QLatin1Char('\n'));
    if (paths.size() != 2)
        GTEST_SKIP() << "runs only as the second process of the test of an import killed in a write";
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(registerHoldTheWrite));
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    Error error;
    ASSERT_TRUE(coordinator->addPersistentStore(paths.at(0), &error)) << error.toString().toStdString();
    ManagedObjectContext importing;
    importing.setPersistentStoreCoordinator(coordinator);
    INXMLImportController controller(importing);
    controller.setElementsPerPage(3);
    controller.setObjectsWrittenBehind(1);
    EXPECT_TRUE(controller.importFromURL(paths.at(1), &error));
    std::cout << "IMPORTED" << std::endl;
}

// A process killed while a page is written behind the reading of the next: the next open takes back the
// pages saved before it, and nothing of the page being written is there.
TEST_F(PagedImportTest, ImportKilledWhileAPageIsWrittenBehind_IsTakenBackWholeAtTheNextOpen)
{
    ASSERT_TRUE(coordinator->copyStore(path(QStringLiteral("killed.db"))));
    runOnFile(path(QStringLiteral("killed.db")),
              QStringLiteral("CREATE TRIGGER hold AFTER INSERT ON \"Entry\" WHEN (SELECT count(*) FROM \"Entry\") > %1 "
                             "BEGIN SELECT hold_the_write(); END")
                  .arg(entriesBefore + 1)
                  .toUtf8()
                  .constData());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kKilledInAWriteVariable), path(QStringLiteral("killed.db")) + QLatin1Char('\n') + whole);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_filter=KilledImportHelper.ImportsUntilKilledInAWrite") });
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray output;
    while (child.state() == QProcess::Running && !output.contains("WRITING")) {
        child.waitForReadyRead(1000);
        output += child.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("WRITING")) << output.toStdString();
    ASSERT_EQ(child.state(), QProcess::Running);
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_NE(stored(QStringLiteral("killed.db")), before) << "the pages before the one held reached the disk";
    EXPECT_EQ(storedAfterTheNextOpen(QStringLiteral("killed.db")), before);
}

// Documents made from others are joined once the whole file is read. Each document joined is told as an
// element is, so that thousands of joins are saved in pages with the window redrawing between them
// rather than in one long last save; a cancel among them takes the import back whole.
TEST_F(PagedImportTest, JoinsMadeAtTheEnd_AreSavedInPages_AndACancelAmongThemTakesItBack)
{
    // A chain of documents, each made from the one before, beside the invoice and its credit note.
    MOEntry *previous = lastObjectOf<MOEntry>(*context, "nr", QStringLiteral("G-1"));
    ASSERT_TRUE(previous);
    for (int index = 0; index < 4; ++index) {
        auto *next = insert<MOEntry>();
        next->setEntryType(previous->entryType());
        next->setNr(QStringLiteral("C-%1").arg(index));
        next->setCurrency(previous->currency());
        previous->addDestinationEntry(next);
        previous = next;
    }
    save();
    const QString chained = exportToFile(*context, QStringLiteral("chained.xml"));
    const std::string chainedBefore = stored();
    constexpr int kJoinedDocuments = 5;
    // Asked after every element and every join: stops once two pages of joins are saved.
    class CancellingAmongJoins : public RecordingProgress
    {
    public:
        explicit CancellingAmongJoins(const int &savesWithJoins)
            : m_savesWithJoins(savesWithJoins)
        {
        }
        bool isCancelled() const override { return cancels && m_savesWithJoins >= 2; }
        bool cancels = false;

    private:
        const int &m_savesWithJoins;
    };

    for (const bool cancels : { false, true }) {
        SCOPED_TRACE(cancels);
        int savesWithJoins = 0;
        const QMetaObject::Connection connection
            = QObject::connect(context.get(), &ManagedObjectContext::didSave, [&](const ContextSaveInfo &info) {
                  savesWithJoins += std::any_of(info.inserted.cbegin(), info.inserted.cend(), [](const SavedObject &saved) {
                      return saved.object->entity().name() == QLatin1String("EntryLink");
                  });
              });
        CancellingAmongJoins progress(savesWithJoins);
        progress.cancels = cancels;
        INXMLImportController controller(*context);
        controller.setProgress(&progress);
        controller.setElementsPerPage(1);
        Error error;
        const bool imported = controller.importFromURL(chained, &error);
        QObject::disconnect(connection);
        if (cancels) {
            EXPECT_FALSE(imported);
            EXPECT_EQ(error.code(), INXMLImportController::kCancelledCode) << error.toString().toStdString();
            EXPECT_EQ(savesWithJoins, 2);
            EXPECT_EQ(stored(), chainedBefore);
        } else {
            ASSERT_TRUE(imported) << error.toString().toStdString();
            EXPECT_EQ(savesWithJoins, kJoinedDocuments) << "one page a joined document";
            EXPECT_EQ(count(*context, "EntryLink"), 2 * kJoinedDocuments);
            ASSERT_TRUE(context->undoManager()->canUndo());
            context->undoManager()->undo();
            EXPECT_EQ(stored(), chainedBefore);
        }
    }
}

// A catalogue carries its items and their stock, which grows with the documents delivered (tens of
// thousands of entries in one element of a large export): its items and their stock entries are saved in
// pages as root elements are, and a cancel among them takes the import back.
TEST_F(PagedImportTest, CataloguesItemsAndTheirStock_AreSavedInPages_AndACancelAmongThemTakesItBack)
{
    MOItem *screw = lastObjectOf<MOItem>(*context, "nr", QStringLiteral("I-1"));
    ASSERT_TRUE(screw && screw->category());
    constexpr int kItems = 3;
    constexpr int kStockPerItem = 3;
    for (int index = 0; index < kItems; ++index) {
        auto *item = insert<MOItem>();
        item->setNr(QStringLiteral("N-%1").arg(index));
        item->setTitle(QStringLiteral("Nail %1").arg(index));
        item->setCategory(screw->category());
        for (int entry = 0; entry < kStockPerItem; ++entry) {
            auto *stock = insert<MOStock>();
            stock->setQuantity(Decimal(10 + entry));
            stock->setItem(item);
        }
    }
    save();
    const QString file = exportToFile(*context, QStringLiteral("catalogue.xml"));
    const std::string fileBefore = stored();
    // Cancels once the second nail is announced, which is inside the catalogue.
    class CancellingInTheCatalogue : public RecordingProgress
    {
    public:
        bool isCancelled() const override { return cancels && titles.join(QLatin1Char('|')).contains(QStringLiteral("Nail 1")); }
        bool cancels = false;
    };

    for (const bool cancels : { false, true }) {
        SCOPED_TRACE(cancels);
        int largestStockPage = 0;
        int pagesWithStock = 0;
        const QMetaObject::Connection connection
            = QObject::connect(context.get(), &ManagedObjectContext::didSave, [&](const ContextSaveInfo &info) {
                  const auto stock = int(std::count_if(info.inserted.cbegin(), info.inserted.cend(), [](const SavedObject &saved) {
                      return saved.object->entity().name() == QLatin1String("Stock");
                  }));
                  largestStockPage = std::max(largestStockPage, stock);
                  pagesWithStock += stock > 0 ? 1 : 0;
              });
        CancellingInTheCatalogue progress;
        progress.cancels = cancels;
        INXMLImportController controller(*context);
        controller.setProgress(&progress);
        controller.setElementsPerPage(1);
        Error error;
        const bool imported = controller.importFromURL(file, &error);
        QObject::disconnect(connection);
        EXPECT_EQ(largestStockPage, 1) << "one stock entry a page";
        if (cancels) {
            EXPECT_FALSE(imported);
            EXPECT_EQ(error.code(), INXMLImportController::kCancelledCode) << error.toString().toStdString();
            EXPECT_GT(pagesWithStock, 1);
            EXPECT_EQ(stored(), fileBefore);
        } else {
            ASSERT_TRUE(imported) << error.toString().toStdString();
            EXPECT_EQ(pagesWithStock, 1 + kItems * kStockPerItem);
            EXPECT_EQ(count(*context, "Stock"), 2 * (1 + kItems * kStockPerItem));
            const std::string importedState = stored();
            ASSERT_TRUE(context->undoManager()->canUndo());
            context->undoManager()->undo();
            EXPECT_EQ(stored(), fileBefore);
            context->undoManager()->redo();
            EXPECT_EQ(stored(), importedState);
            context->undoManager()->undo();
        }
    }
}

TEST_F(PagedImportTest, PagedImport_IsUndoneAndRedoneWhole)
{
    INXMLImportController controller(*context);
    controller.setElementsPerPage(kElementsPerPage);
    Error error;
    ASSERT_TRUE(controller.importFromURL(whole, &error)) << error.toString().toStdString();
    EXPECT_EQ(count(*context, "Entry"), 2 * entriesBefore);
    const std::string imported = stored();
    EXPECT_NE(imported, before);
    EXPECT_EQ(shown(), imported);
    UndoManager &undo = *context->undoManager();
    ASSERT_EQ(undo.undoCount(), 1);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Import"));

    undo.undo();
    EXPECT_EQ(stored(), before) << "the number counters the import raised are given back";
    EXPECT_EQ(shown(), before);
    EXPECT_FALSE(context->hasChanges());
    ASSERT_TRUE(undo.canRedo());
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("Import"));

    undo.redo();
    EXPECT_EQ(stored(), imported);
    EXPECT_EQ(shown(), imported);
    ASSERT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Import"));

    undo.undo();
    EXPECT_EQ(stored(), before);
}

// Pages of one element each: references reach objects of earlier pages, which the context let go of.
TEST_F(PagedImportTest, ImportInPagesOfOneElement_GivesTheDatabaseOfTheFile)
{
    std::unique_ptr<ManagedObjectContext> copy = emptyDatabase(QStringLiteral("copy.db"));
    INXMLImportController controller(*copy);
    controller.setElementsPerPage(1);
    Error error;
    ASSERT_TRUE(controller.importFromURL(whole, &error)) << error.toString().toStdString();
    EXPECT_EQ(normalisedIds(contents(exportToFile(*copy, QStringLiteral("copy.xml")))).toStdString(),
              normalisedIds(contents(whole)).toStdString());
    MOEntry *credit = lastObjectOf<MOEntry>(*copy, "nr", QStringLiteral("G-1"));
    ASSERT_TRUE(credit);
    ASSERT_EQ(credit->sourceEntries().size(), 1);
    EXPECT_EQ(credit->sourceEntries().first()->nr(), QStringLiteral("R-0012"));
}

// A page's write may wait long for the disk: the main thread keeps turning meanwhile. Here another
// connection holds the store's write lock when a page's save begins, and only a call queued to the main
// thread lets it go; a page written on the main thread would wait for it in vain and fail.
TEST_F(PagedImportTest, MainThread_KeepsTurningWhileAPageIsWritten)
{
    std::unique_ptr<ManagedObjectContext> copy = emptyDatabase(QStringLiteral("copy.db"));
    sqlite3 *other = nullptr;
    ASSERT_EQ(openOutsideConnection(path(QStringLiteral("copy.db")), &other), SQLITE_OK);
    int saves = 0;
    bool released = false;
    bool savedAfterTheRelease = false;
    const QMetaObject::Connection locking = QObject::connect(copy.get(), &ManagedObjectContext::willSave, [&] {
        if (++saves != 2)
            return;
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        commitWhenTheMainThreadTurns(other, &released);
    });
    const QMetaObject::Connection saved = QObject::connect(copy.get(), &ManagedObjectContext::didSave, [&] {
        if (saves == 2)
            savedAfterTheRelease = released;
    });
    INXMLImportController controller(*copy);
    controller.setElementsPerPage(kElementsPerPage);
    Error error;
    const bool imported = controller.importFromURL(whole, &error);
    QObject::disconnect(locking);
    QObject::disconnect(saved);
    sqlite3_close(other);
    ASSERT_TRUE(imported) << error.toString().toStdString();
    EXPECT_TRUE(savedAfterTheRelease);
    EXPECT_EQ(normalisedIds(contents(exportToFile(*copy, QStringLiteral("copy.xml")))).toStdString(),
              normalisedIds(contents(whole)).toStdString());
}

namespace {

// Each document of the store at `file` by number and subject: the net, gross and tax it keeps in its row
// ("unknown" where it keeps none) and the same computed from its lines, group by group.
// A context of its own on the store at `file`, as a new opening of it reads it.
struct FileReader
{
    explicit FileReader(const QString &file)
    {
        auto reader = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
        Error error;
        EXPECT_TRUE(reader->addPersistentStore(file, &error)) << error.toString().toStdString();
        context.setUndoManager(nullptr);
        context.setPersistentStoreCoordinator(reader);
    }
    QList<ManagedObject *> all(const char *entity)
    {
        return context.executeFetchRequest(FetchRequest(QString::fromLatin1(entity)));
    }
    ManagedObjectContext context;
};

std::map<std::string, std::string> amountsOfFile(const QString &file, std::map<std::string, std::string> *computed)
{
    FileReader reader(file);
    std::map<std::string, std::string> kept;
    for (ManagedObject *object : reader.all("Entry")) {
        const auto *entry = static_cast<MOEntry *>(object);
        const std::string name = (entry->nr() + QLatin1Char('|') + entry->subject()).toStdString();
        QStringList figures;
        for (const char *key : { "keptNet", "keptGross", "keptTax" }) {
            const QVariant value = entry->valueForKey(QString::fromLatin1(key));
            figures << (value.isValid() ? value.value<Decimal>().toString() : QStringLiteral("unknown"));
        }
        kept[name] = figures.join(QLatin1Char(' ')).toStdString();
        Decimal net = entry->netForTaxGroup(nullptr);
        Decimal gross = entry->grossForTaxGroup(nullptr);
        Decimal tax;
        for (const MOTaxGroup *group : entry->taxGroups()) {
            net += entry->netForTaxGroup(group);
            gross += entry->grossForTaxGroup(group);
            tax += entry->taxForTaxGroup(group);
        }
        (*computed)[name] = QStringLiteral("%1 %2 %3").arg(net.toString(), gross.toString(), tax.toString()).toStdString();
    }
    return kept;
}

// Each object of the entity T in the store at `file` by its name: the figure it keeps in its row ("unknown"
// where it keeps none), and in `computed` the same figured from its stored values.
template<class T, class Name, class Kept, class Computed>
std::map<std::string, std::string> keptFiguresOfFile(const QString &file, std::map<std::string, std::string> *computed,
                                                      Name nameOf, Kept keptOf, Computed computedOf)
{
    FileReader reader(file);
    std::map<std::string, std::string> kept;
    for (ManagedObject *object : reader.all(T::kEntityName)) {
        const auto *typed = static_cast<T *>(object);
        const std::string name = nameOf(*typed).toStdString();
        const std::optional<Decimal> figure = keptOf(*typed);
        kept[name] = figure ? figure->toString().toStdString() : "unknown";
        (*computed)[name] = computedOf(*typed).toString().toStdString();
    }
    return kept;
}

// Each item by number and title: its stock left, figured from its bookings and the lines that sold it.
std::map<std::string, std::string> stockOfFile(const QString &file, std::map<std::string, std::string> *computed)
{
    return keptFiguresOfFile<MOItem>(
        file, computed, [](const MOItem &item) { return item.nr() + QLatin1Char('|') + item.title(); },
        [](const MOItem &item) { return item.keptStockLeft(); },
        [](const MOItem &item) { return item.sumOfAvailableItemsInStock(); });
}

// Each document by number and subject: its balance, figured from its gross, payments and linked documents.
std::map<std::string, std::string> balancesOfFile(const QString &file, std::map<std::string, std::string> *computed)
{
    return keptFiguresOfFile<MOEntry>(
        file, computed, [](const MOEntry &entry) { return entry.nr() + QLatin1Char('|') + entry.subject(); },
        [](const MOEntry &entry) { return entry.keptBalance(); },
        [](const MOEntry &entry) { return entry.totalBalance(); });
}

using FiguresOfFile = std::map<std::string, std::string> (*)(const QString &, std::map<std::string, std::string> *);

// The figures the source store's objects keep and those of the imported copy's: each object's as it
// computes them, and the same in both.
void expectKeptAsComputed(const QString &source, const QString &imported, FiguresOfFile figuresOf)
{
    std::map<std::string, std::string> sourceComputed;
    const std::map<std::string, std::string> sourceKept = figuresOf(source, &sourceComputed);
    std::map<std::string, std::string> importedComputed;
    const std::map<std::string, std::string> importedKept = figuresOf(imported, &importedComputed);
    ASSERT_GE(importedKept.size(), 2u);
    EXPECT_EQ(importedComputed, sourceComputed);
    EXPECT_EQ(importedKept, importedComputed) << "every imported object keeps what it computes";
    EXPECT_EQ(importedKept, sourceKept);
}

} // namespace

// An import in pages gives every item the stock left it computes, which is the file's: booked stock less
// the lines of sent documents that sold it, read pages apart.
TEST_F(PagedImportTest, ImportedItems_KeepTheStockLeftTheyHadWhenExported)
{
    const std::unique_ptr<ManagedObjectContext> copy = importedCopy();
    ASSERT_TRUE(copy);
    expectKeptAsComputed(path(QStringLiteral("Ambrel.db")), path(QStringLiteral("copy.db")), stockOfFile);
    std::map<std::string, std::string> computed;
    const std::map<std::string, std::string> kept = stockOfFile(path(QStringLiteral("copy.db")), &computed);
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [](const auto &figure) {
        return figure.second != "unknown" && Decimal::fromString(QString::fromStdString(figure.second)) < Decimal(1000);
    })) << "an item sold from its stock";
}

// An import in pages gives every document the amounts of the file's: kept in its row as it computes them,
// the documents linked at the end (an invoice and its credit note, saved pages before) too.
TEST_F(PagedImportTest, ImportedDocuments_KeepTheAmountsTheyHadWhenExported)
{
    const std::unique_ptr<ManagedObjectContext> copy = importedCopy();
    ASSERT_TRUE(copy);
    expectKeptAsComputed(path(QStringLiteral("Ambrel.db")), path(QStringLiteral("copy.db")), amountsOfFile);
    const MOEntry *credit = lastObjectOf<MOEntry>(*copy, "nr", QStringLiteral("G-1"));
    ASSERT_TRUE(credit);
    EXPECT_EQ(credit->sourceEntries().size(), 1);
}

// An import in pages gives every document the balance it computes, which is the file's: the documents
// joined at the end (a sent invoice and its sent credit note with a refund, saved pages apart) too.
TEST_F(PagedImportTest, ImportedDocuments_KeepTheBalancesTheyHadWhenExported)
{
    MOEntry *credit = lastObjectOf<MOEntry>(*context, "nr", QStringLiteral("G-1"));
    ASSERT_TRUE(credit);
    credit->setSentDate(QDateTime(QDate(2021, 11, 2), QTime(12, 0), QTimeZone("Europe/Berlin")));
    const Decimal refunded = Decimal::fromString(QStringLiteral("7.5"));
    auto *refund = context->insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
    refund->setAmount(refunded);
    refund->setIsOutgoing(true);
    refund->setEntry(credit);
    save();
    whole = exportToFile(*context, QStringLiteral("whole.xml"));

    const std::unique_ptr<ManagedObjectContext> copy = importedCopy();
    ASSERT_TRUE(copy);
    expectKeptAsComputed(path(QStringLiteral("Ambrel.db")), path(QStringLiteral("copy.db")), balancesOfFile);
    const MOEntry *invoice = lastObjectOf<MOEntry>(*copy, "nr", QStringLiteral("R-0012"));
    ASSERT_TRUE(invoice);
    ASSERT_EQ(invoice->balanceEntries().size(), 1);
    EXPECT_EQ(invoice->keptBalance(), std::optional<Decimal>(invoice->openBalance() + refunded))
        << "the credit note is open at -7.5 (refunded, nothing credited): the invoice owes that much more";
}

// Each page of an import is one transaction that carries the import's marker: the marker is on the disk
// exactly when the page is (a crash leaves both or neither), covering every key saved, and a page costs
// one flush to the disk, not two.
TEST_F(PagedImportTest, EachPage_IsOneTransaction_WithTheMarkerOfWhatIsSaved)
{
    const std::unique_ptr<ManagedObjectContext> copy = emptyDatabase(QStringLiteral("copy.db"));
    const QString file = path(QStringLiteral("copy.db"));
    // SQLite's file change counter: one more for each transaction written.
    const auto transactions = [&file] {
        QFile store(file);
        const QByteArray header = store.open(QIODevice::ReadOnly) ? store.read(28) : QByteArray();
        return header.size() == 28 ? qFromBigEndian<quint32>(header.constData() + 24) : 0u;
    };
    std::vector<quint32> counted;
    // The page holding the first join: the indexes the joins read by are made before it, in a
    // transaction of their own.
    std::size_t firstJoins = 0;
    QStringList uncovered;
    PersistentStoreCoordinator *coordinator = copy->persistentStoreCoordinator();
    QObject::connect(copy.get(), &ManagedObjectContext::didSave, copy.get(), [&](const ContextSaveInfo &info) {
        counted.push_back(transactions());
        if (!firstJoins && std::any_of(info.inserted.cbegin(), info.inserted.cend(), [](const SavedObject &saved) {
                return saved.object->entity().name() == QLatin1String("EntryLink");
            }))
            firstJoins = counted.size() - 1;
        const QVariantMap marker = PersistentStoreCoordinator::metadataForPersistentStore(file)
                                       .value(INXMLImportRecord::kUnfinishedImportKey)
                                       .toMap();
        const qint64 next = coordinator->nextObjectKey();
        if (marker.value(QStringLiteral("endKey")).toLongLong() < next)
            uncovered << QStringLiteral("page %1: marked up to %2, keys saved up to %3")
                             .arg(counted.size())
                             .arg(marker.value(QStringLiteral("endKey")).toLongLong())
                             .arg(next - 1);
    });
    INXMLImportController controller(*copy);
    controller.setElementsPerPage(kElementsPerPage);
    Error error;
    ASSERT_TRUE(controller.importFromURL(whole, &error)) << error.toString().toStdString();
    ASSERT_GE(counted.size(), 4u);
    ASSERT_GT(firstJoins, 0u);
    for (std::size_t page = 1; page < counted.size(); ++page)
        EXPECT_EQ(counted[page] - counted[page - 1], page == firstJoins ? 2u : 1u) << "transactions for page " << page + 1;
    EXPECT_EQ(uncovered, QStringList());
}

namespace {

// Keeps the indexes the file holds while the import reads its last document; cancels there when asked.
class IndexWatchingProgress : public RecordingProgress
{
public:
    IndexWatchingProgress(QString file, int documents, bool cancels)
        : m_file(std::move(file))
        , m_documents(documents)
        , m_cancels(cancels)
    {
    }
    void setProgress(const QString &title, qint64 value) override
    {
        RecordingProgress::setProgress(title, value);
        if (title.startsWith(QStringLiteral("Entry - ")) && ++m_entriesRead == m_documents)
            indexesWhileReading = indexesOfFile(m_file);
    }
    bool isCancelled() const override { return m_cancels && m_entriesRead >= m_documents; }

    std::optional<QStringList> indexesWhileReading;

private:
    QString m_file;
    int m_documents = 0;
    bool m_cancels = false;
    int m_entriesRead = 0;
};

} // namespace

// Tables the import fills from empty get their indexes once, from their rows, when it ends (or before a
// cancelled import is taken back); tables that held rows keep theirs up to date all along. The joins of
// documents at the end read payments and links by document: those two tables get theirs before.
TEST_F(PagedImportTest, IndexesOfTablesFilledFromEmpty_AreMadeOnceAtTheEnd_AndAreThereAfterACancel)
{
    const struct {
        const char *name;
        const char *database; // a new empty one, or this test's full one
        bool cancels;
        bool linesStartEmpty;
    } cases[] = {
        {"into an empty database", "empty.db", false, true},
        {"into an empty database, cancelled at the last document", "cancelled.db", true, true},
        {"into a database holding documents", "Ambrel.db", false, false},
    };
    const QStringList readByTheJoins = { QStringLiteral("Payment_entry"), QStringLiteral("EntryLink_sourceEntry"),
                                         QStringLiteral("EntryLink_destinationEntry") };
    for (const auto &c : cases) {
        const QString file = path(QString::fromLatin1(c.database));
        std::unique_ptr<ManagedObjectContext> empty;
        if (QString::fromLatin1(c.database) != QStringLiteral("Ambrel.db"))
            empty = emptyDatabase(QString::fromLatin1(c.database));
        ManagedObjectContext &into = empty ? *empty : *context;
        const qsizetype entries = count(into, "Entry");
        const QStringList all = indexesOfFile(file);
        ASSERT_TRUE(all.contains(QStringLiteral("LineItem_entry"))) << c.name;

        IndexWatchingProgress progress(file, int(entriesBefore), c.cancels);
        std::optional<QStringList> indexesAtTheJoins; // at the first save of a join
        const QMetaObject::Connection connection
            = QObject::connect(&into, &ManagedObjectContext::didSave, [&](const ContextSaveInfo &info) {
                  if (!indexesAtTheJoins && std::any_of(info.inserted.cbegin(), info.inserted.cend(), [](const SavedObject &saved) {
                          return saved.object->entity().name() == QLatin1String("EntryLink");
                      }))
                      indexesAtTheJoins = indexesOfFile(file);
              });
        INXMLImportController controller(into);
        controller.setProgress(&progress);
        controller.setElementsPerPage(kElementsPerPage);
        Error error;
        EXPECT_EQ(controller.importFromURL(whole, &error), !c.cancels) << c.name << ": " << error.toString().toStdString();
        QObject::disconnect(connection);
        ASSERT_TRUE(progress.indexesWhileReading) << c.name;
        EXPECT_EQ(progress.indexesWhileReading->contains(QStringLiteral("LineItem_entry")), !c.linesStartEmpty) << c.name;
        ASSERT_EQ(indexesAtTheJoins.has_value(), !c.cancels) << c.name;
        if (indexesAtTheJoins) {
            for (const QString &index : readByTheJoins)
                EXPECT_TRUE(indexesAtTheJoins->contains(index)) << c.name << ": " << index.toStdString();
            EXPECT_EQ(indexesAtTheJoins->contains(QStringLiteral("LineItem_entry")), !c.linesStartEmpty) << c.name;
        }
        EXPECT_EQ(indexesOfFile(file), all) << c.name;
        EXPECT_EQ(count(into, "Entry"), c.cancels ? entries : entries + entriesBefore) << c.name;
        EXPECT_FALSE(into.hasChanges()) << c.name;
    }
}

namespace {

// Records the import's last step, making the indexes; cancels in it when asked.
class FinishingProgress : public RecordingProgress
{
public:
    void showProgress(const QString &title, qint64 maximum) override
    {
        RecordingProgress::showProgress(title, maximum);
        finishing = finishing || title == QStringLiteral("Finishing the import ...");
    }
    void setProgress(const QString &title, qint64 value) override
    {
        RecordingProgress::setProgress(title, value);
        if (finishing) {
            EXPECT_EQ(title, QStringLiteral("Preparing the imported data for searching..."));
            steps.append(value);
        }
    }
    bool isCancelled() const override { return cancelsWhileFinishing && finishing; }

    bool finishing = false;
    bool cancelsWhileFinishing = false;
    QList<qint64> steps;
};

} // namespace

// The indexes made at an import's end take seconds at a hundred thousand documents: the user sees that
// step with its own text and bar, and a cancel there still takes the whole import back.
TEST_F(PagedImportTest, MakingTheIndexes_IsTheLastStepShown_AndCancellingThereTakesTheImportBack)
{
    for (const bool cancels : { false, true }) {
        const QString name = cancels ? QStringLiteral("cancelled.db") : QStringLiteral("finished.db");
        std::unique_ptr<ManagedObjectContext> into = emptyDatabase(name);
        const QStringList all = indexesOfFile(path(name));
        const qsizetype clients = count(*into, "Client");
        FinishingProgress progress;
        progress.cancelsWhileFinishing = cancels;
        INXMLImportController controller(*into);
        controller.setProgress(&progress);
        controller.setElementsPerPage(kElementsPerPage);
        Error error;
        EXPECT_EQ(controller.importFromURL(whole, &error), !cancels) << error.toString().toStdString();
        ASSERT_TRUE(progress.finishing) << cancels;
        ASSERT_GE(progress.maximum, 1) << cancels;
        // From none to every index made; a cancel asked for at the start lets the indexes be made
        // (taking the import back reads through them), then takes everything back.
        ASSERT_GE(progress.steps.size(), 2) << cancels;
        EXPECT_EQ(progress.steps.first(), 0) << cancels;
        EXPECT_EQ(progress.steps.last(), progress.maximum) << cancels;
        EXPECT_TRUE(std::is_sorted(progress.steps.cbegin(), progress.steps.cend())) << cancels;
        if (cancels) {
            EXPECT_EQ(error.code(), INXMLImportController::kCancelledCode);
            EXPECT_EQ(count(*into, "Entry"), 0);
            EXPECT_EQ(count(*into, "Client"), clients);
        } else {
            EXPECT_EQ(count(*into, "Entry"), entriesBefore);
        }
        EXPECT_EQ(progress.closed, 1);
        EXPECT_EQ(indexesOfFile(path(name)), all) << cancels;
        EXPECT_FALSE(into->hasChanges());
    }
}

TEST_F(PagedImportTest, UndoingAnImport_KeepsACounterMovedSince)
{
    INXMLImportController controller(*context);
    controller.setElementsPerPage(kElementsPerPage);
    ASSERT_TRUE(controller.importFromURL(whole));
    const QString counter = QStringLiteral("INCounterClient");
    EXPECT_EQ(ContextParameters::parameterObjectValueForName(*context, counter).toInt(), 7);
    // A number handed out after the import: taking the import back must not hand it out again.
    context->undoManager()->disableUndoRegistration();
    ContextParameters::setParameterObjectValue(*context, 8, counter);
    context->undoManager()->enableUndoRegistration();
    save();
    context->undoManager()->undo();
    EXPECT_EQ(count(*context, "Entry"), entriesBefore);
    EXPECT_EQ(ContextParameters::parameterObjectValueForName(*context, counter).toInt(), 8);
}

TEST_F(InterchangeTest, EarlierUndoSteps_StayWhenTheFileIsRefusedAndGoOnceItIsImported)
{
    insert<MOClient>()->setCompany(QStringLiteral("Earlier"));
    QCoreApplication::processEvents(); // the step closes at the end of the event-loop turn
    UndoManager &undo = *context->undoManager();
    ASSERT_EQ(undo.undoCount(), 1);
    writeFile(path(QStringLiteral("refused.xml")), "<?xml version=\"1.0\"?><other/>");
    EXPECT_FALSE(INXMLImportController(*context).importFromURL(path(QStringLiteral("refused.xml"))));
    EXPECT_EQ(undo.undoCount(), 1);
    writeFile(path(QStringLiteral("one.xml")), file("<client><company>Imported</company></client>"));
    ASSERT_TRUE(INXMLImportController(*context).importFromURL(path(QStringLiteral("one.xml"))));
    ASSERT_EQ(undo.undoCount(), 1);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Import"));
    EXPECT_EQ(count(*context, "Client"), 2);
}
