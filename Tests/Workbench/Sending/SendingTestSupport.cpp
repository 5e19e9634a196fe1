#include "Workbench/Sending/SendingTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

// The file is read at the time of the call, so the recorded bytes are what the code under test
// wrote, even if it removes or rewrites the file later; a file that cannot be opened is recorded
// with empty data.
void RecordingDocumentSender::emailFile(const QString &filePath, const QString &recipient, const QString &subject,
                                        const QString &content, Completion done)
{
    QFile file(filePath);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    messages.append({ filePath, recipient, subject, content, data });
    // Only the latest completion is kept: a second call before the test runs the first replaces
    // it.
    completion = std::move(done);
}

void SendingTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    Error error;
    ASSERT_TRUE(database.open(&error)) << error.toString().toStdString();
    context = database.context.get();
    client = database.client;
    invoice = makeInvoice({ { QStringLiteral("Discovery workshop"), QStringLiteral("8"), QStringLiteral("95") },
                            { QStringLiteral("Wireframes"), QStringLiteral("12"), QStringLiteral("80") } });
    ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();

    interface = InterfaceServices { &sheets, &alerts, &fileDialogs, &clock, &printing };
    // The settings file lives in the temporary directory, so the tests neither read nor change the
    // application's usual settings, and each test starts from an empty file.
    defaults = std::make_unique<UserDefaults>(
        std::make_unique<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat));
}

void SendingTest::TearDown()
{
    drainEvents();
    // QPointer turns null for a sheet already deleted, so only sheets still alive are hidden.
    for (const QPointer<QDialog> &sheet : sheets.sheets) {
        if (sheet)
            sheet->hide();
    }
}

SendingServices SendingTest::services()
{
    SendingServices services;
    services.interface = &interface;
    services.defaults = defaults.get();
    services.documentSender = [this](ManagedObjectContext &) -> INDocumentSender * { return &sender; };
    return services;
}

void SendingTest::drainEvents()
{
    // Several passes, because handling one event can post new ones or schedule further deletions.
    for (int pass = 0; pass < 5; ++pass) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // deleteLater objects are deleted here explicitly, since processEvents on its own does not
        // deliver those events.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QDialog *SendingTest::lastSheet() const
{
    // The last entry can be a null QPointer if that sheet has been deleted; data() then yields
    // null as well.
    return sheets.sheets.isEmpty() ? nullptr : sheets.sheets.last().data();
}
