#include "Interchange/XML/InterchangeFixture.h"

#include "Interchange/XML/INXMLExportController.h"
#include "Model/Entities/MOClient.h"
#include "Additions/ContextAdditions.h"
#include "OutsideConnection.h"

#include <QMetaObject>

namespace {

class ExportControllerTest : public InterchangeTest
{
protected:
    void SetUp() override
    {
        InterchangeTest::SetUp();
        fillDatabase();
        save();
        documents = count(*context, "Entry");
        target = path(QStringLiteral("out.xml"));
    }

    bool exportWith(RecordingProgress &progress, Error *error)
    {
        INXMLExportController controller(*context);
        controller.setProgress(&progress);
        return controller.exportToURL(target, error);
    }

    qsizetype documents = 0;
    QString target;
};

} // namespace

// The user's edit not yet saved is in the file (it is saved first), the database's context keeps every
// object it held, and the file is the one the plain exporter writes from that context.
TEST_F(ExportControllerTest, PendingEdits_AreSavedAndExported_AndTheContextKeepsItsObjects)
{
    auto *client = ContextAdditions::lastObjectWithValue<MOClient>(*context, QStringLiteral("nr"), QStringLiteral("K-0007"));
    ASSERT_TRUE(client);
    client->setCompany(QStringLiteral("Renamed just now"));
    const qsizetype objectsBefore = context->objectCount();

    RecordingProgress progress;
    Error error;
    ASSERT_TRUE(exportWith(progress, &error)) << error.toString().toStdString();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(context->objectCount(), objectsBefore);
    EXPECT_EQ(client->company(), QStringLiteral("Renamed just now"));
    const QByteArray written = contents(target);
    EXPECT_TRUE(written.contains("<company>Renamed just now</company>"));
    EXPECT_EQ(written.toStdString(), contents(exportToFile(*context, QStringLiteral("plain.xml"))).toStdString());

    // The bar runs over the documents, from none to all of them, under the export's title.
    EXPECT_EQ(progress.maximum, documents);
    ASSERT_FALSE(progress.values.isEmpty());
    EXPECT_EQ(progress.values.first(), 0);
    EXPECT_EQ(progress.values.last(), documents);
    EXPECT_EQ(progress.titles.value(0), QStringLiteral("Exporting XML ..."));
    EXPECT_EQ(progress.closed, 1);
}

// Cancelled while the clients are written, at the first document or at the last one: the file that was
// there stays as it was.
TEST_F(ExportControllerTest, Cancelling_LeavesTheExistingFileAsItWas)
{
    for (const int cancelAfter : {0, 1, 2}) {
        SCOPED_TRACE(cancelAfter);
        writeFile(target, "earlier export");
        RecordingProgress progress;
        progress.cancelAfter = cancelAfter;
        Error error;
        EXPECT_FALSE(exportWith(progress, &error));
        EXPECT_EQ(error.code(), INXMLExportController::kCancelledCode);
        EXPECT_EQ(contents(target), QByteArray("earlier export"));
        EXPECT_EQ(progress.closed, 1);
        EXPECT_EQ(progress.values.size(), cancelAfter);
        EXPECT_EQ(QDir(path(QString())).entryList({QStringLiteral("out.xml*")}, QDir::Files),
                  QStringList{QStringLiteral("out.xml")});
    }
}

TEST_F(ExportControllerTest, FailedSaveOrUnwritableFile_FailsWithTheReason_AndWritesNothing)
{
    // A save the store refuses: nothing is exported, and the edit is still there to save.
    context->setSaveMetadataProvider(
        [] { return QVariantMap{{QStringLiteral("Refused"), QVariant::fromValue(static_cast<void *>(nullptr))}}; }, {});
    insert<MOClient>()->setCompany(QStringLiteral("Unsaved"));
    RecordingProgress progress;
    Error error;
    EXPECT_FALSE(exportWith(progress, &error));
    EXPECT_NE(error.code(), INXMLExportController::kCancelledCode);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("out.xml")));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(progress.closed, 0) << "no progress shown for an export that did not start";

    context->setSaveMetadataProvider({}, {});
    ASSERT_TRUE(context->save());
    target = path(QStringLiteral("missing/folder/out.xml"));
    RecordingProgress second;
    EXPECT_FALSE(exportWith(second, &error));
    EXPECT_NE(error.code(), INXMLExportController::kCancelledCode);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("out.xml")));
    EXPECT_EQ(second.closed, 1);
}

// A save or sync scheduled before the export and due during it waits for its end, on any platform: it
// would change what the export reads. The export turns the event loop with everything let through.
TEST_F(ExportControllerTest, ScheduledSave_WaitsForTheExportsEnd_AndRunsAfterIt)
{
    ScheduledSave scheduled(*context);
    scheduled.schedule();
    LoopTurningProgress progress(scheduled);
    Error error;
    ASSERT_TRUE(exportWith(progress, &error)) << error.toString().toStdString();
    EXPECT_GT(progress.turns, 1);
    EXPECT_EQ(progress.savesDuringTheWork, 0);
    EXPECT_EQ(scheduled.fired, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(scheduled.fired, 1);
}

// The export reads and writes off the main thread, whose event loop keeps turning: another program holds
// the store locked when the export starts, and only a call queued to the main thread lets it go. Were the
// main thread reading, it would wait for the lock and the export would fail with the store busy.
TEST_F(ExportControllerTest, MainThread_KeepsTurningWhileTheExportReads)
{
    sqlite3 *other = nullptr;
    ASSERT_EQ(openOutsideConnection(path(QStringLiteral("Ambrel.db")), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    bool released = false;
    commitWhenTheMainThreadTurns(other, &released);

    RecordingProgress progress;
    Error error;
    const bool exported = exportWith(progress, &error);
    sqlite3_close(other);
    ASSERT_TRUE(released);
    ASSERT_TRUE(exported) << error.toString().toStdString();
    EXPECT_EQ(progress.values.last(), documents);
    EXPECT_EQ(contents(target).toStdString(), contents(exportToFile(*context, QStringLiteral("plain.xml"))).toStdString());
}
