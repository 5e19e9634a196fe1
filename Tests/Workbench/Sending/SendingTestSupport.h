// The fixture of the sending tests: the sample database (shipped layouts, a client with an e-mail address)
// with a draft invoice of two lines; recording stand-ins for the sheets, alerts, file panels, printer and
// e-mail sender; user defaults of its own.
#pragma once

#include "Layout/Printing/INPrintService.h"
#include "Platform/Dispatch/ManualDispatchClock.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/INDocumentSender.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Sending/SendingServices.h"

#include "ViewsAndControls/Support/RecordingServices.h"
#include "SampleDatabase.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>


// Prints nothing: records the job's title and the pages it was given, answering with `outcome`.
class RecordingPrintService : public INPrintService
{
public:
    Outcome runPrintJob(const QString &jobTitle, INPDFPrinter &printer, const INPrintSettings &, Error *error) override
    {
        jobTitles.append(jobTitle);
        pageCounts.append(printer.pageCount());
        if (outcome == Outcome::Failed && error)
            *error = Error(Error::kAppDomain, 1, QStringLiteral("The printer is out of paper."));
        return outcome;
    }

    Outcome outcome = Outcome::Printed;
    QStringList jobTitles;
    QList<int> pageCounts;
};

// Sends nothing: records each message with the file's contents at the time of the call; the test ends
// it through the kept completion.
class RecordingDocumentSender : public INDocumentSender
{
public:
    struct Message
    {
        QString filePath, recipient, subject, content;
        QByteArray fileData;
    };

    void emailFile(const QString &filePath, const QString &recipient, const QString &subject, const QString &content,
                   Completion completion) override;

    QList<Message> messages;
    Completion completion;
};

class SendingTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    template<class T> T *insert() { return context->insertNewObject<T>(QString::fromLatin1(T::kEntityName)); }
    // A draft invoice for the fixture's client with the given lines (title, quantity, price).
    MOEntry *makeInvoice(const QList<std::tuple<QString, QString, QString>> &lines) { return database.makeInvoice(lines); }
    // The services of the fixture's stand-ins.
    SendingServices services();
    // Runs the event loop until nothing is left to do in this pass (zero-delay calls included).
    static void drainEvents();
    // The sheet the runner showed last, or null.
    QDialog *lastSheet() const;

    SampleDatabase database;
    QTemporaryDir dir; // for the files the tests write
    ManagedObjectContext *context = nullptr;
    MOClient *client = nullptr;
    MOEntry *invoice = nullptr;

    QWidget window;
    RecordingSheetRunner sheets;
    RecordingAlertPresenter alerts;
    RecordingFileDialogs fileDialogs;
    RecordingPrintService printing;
    ManualDispatchClock clock { QDateTime(QDate(2024, 3, 14), QTime(10, 30)) };
    InterfaceServices interface;
    std::unique_ptr<UserDefaults> defaults;
    RecordingDocumentSender sender;
};
