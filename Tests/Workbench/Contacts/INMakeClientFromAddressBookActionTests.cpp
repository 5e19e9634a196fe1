/*
 * Tests for reading a folder of vCards into an address book, for making clients from its people
 * and updating them later, for the sheet that picks people and remembers the chosen book, and for
 * reading a slow book off the main thread. Each test works on its own copy of the sample cards,
 * made in SetUp before the workbench opens. The tests then change that copy or add files to it as
 * they need.
 */
#include "Workbench/Contacts/ContactsTestSupport.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "TestData.h"
#include "Workbench/Contacts/INAddressBook.h"
#include "Workbench/Contacts/INAddressBookController.h"
#include "Workbench/Contacts/INAddressBookWindowController.h"
#include "Workbench/Contacts/INMakeClientFromAddressBookAction.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QThread>

#include <atomic>
#include <thread>

#include <sys/stat.h>

using namespace WorkbenchWindowTest;

namespace {

class INMakeClientFromAddressBookActionTest : public ContactsTest
{
protected:
    // The base SetUp registers the clients pane before openNew, so the new workbench already
    // offers it.
    void SetUp() override
    {
        ContactsTest::SetUp();
        // The cards in a folder of the test's own, so that one can change between imports.
        folder = path(QStringLiteral("cards"));
        QDir().mkpath(folder);
        const QDir source(testDataPath(QStringLiteral("Workbench/Contacts/data/vcards")));
        // Only plain files are copied, not subfolders.
        for (const QString &name : source.entryList(QDir::Files))
            QFile::copy(source.filePath(name), QDir(folder).filePath(name));
        workbench = openNew();
        ASSERT_NE(workbench, nullptr);
        context = workbench->managedObjectContext();
    }

    // The fetch has no order. The tests therefore compare counts or look clients up through the
    // objects returned by the import.
    QList<MOClient *> clients() const
    {
        QList<MOClient *> found;
        for (ManagedObject *object : context->executeFetchRequest(FetchRequest(QStringLiteral("Client"))))
            found.append(static_cast<MOClient *>(object));
        return found;
    }

    QString folder;
    INWorkbench *workbench = nullptr;
    ManagedObjectContext *context = nullptr;
};

// The folder's cards read as people: ids from their UIDs, names, phones by label, the company flag.
TEST_F(INMakeClientFromAddressBookActionTest, Folder_ReadsEveryCardAndNamesTheFilesWithout)
{
    Error error;
    const INAddressBook book = INAddressBook::read(folder, &error);
    // The three people come in the order checked below: Zoe Adams, Bolt AG, Carla Diaz.
    ASSERT_EQ(book.people().size(), 3);
    EXPECT_TRUE(error.isNull()) << "only .vcf files are read";
    QStringList names;
    for (const ABPerson &person : book.people())
        names.append(INAddressBook::displayName(person));
    EXPECT_EQ(names, (QStringList { "Zoe Adams", "Bolt AG", "Carla Diaz" }));
    EXPECT_EQ(INAddressBook::identifier(book.people().first()), QStringLiteral("person-adams"));
    // An address id is the person id, then ":address:", then the address's index, as in
    // "person-adams:address:1".
    EXPECT_EQ(INAddressBook::addressIdentifier(book.people().first(), 1), QStringLiteral("person-adams:address:1"));

    QFile broken(QDir(folder).filePath(QStringLiteral("broken.vcf")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // This card never ends. Reading the folder must still give the other three people and name the
    // broken file in the error.
    broken.write("BEGIN:VCARD\nN:Open;Card\n");
    broken.close();
    Error named;
    EXPECT_EQ(INAddressBook::read(folder, &named).people().size(), 3);
    EXPECT_TRUE(named.localizedDescription().contains(QStringLiteral("broken.vcf")));
    Error empty;
    // A folder that does not exist gives no people and a non-null error.
    EXPECT_TRUE(INAddressBook::read(path(QStringLiteral("nowhere")), &empty).people().isEmpty());
    EXPECT_FALSE(empty.isNull());
}

// Imported twice, the folder gives each person one client with the same addresses, updated from the
// cards; the clients are clients, each run one undo step.
TEST_F(INMakeClientFromAddressBookActionTest, FolderImportedTwice_UpdatesTheSameClientsAndAddresses)
{
    const qsizetype before = clients().size();
    auto action = INMakeClientFromAddressBookAction::actionForClient(true, false);
    INMakeClientFromAddressBookAction *importer = action.get();
    const QList<MOClient *> first = importer->createClientsFromAddressBook(*context, INAddressBook::read(folder).people());
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(clients().size(), before + 3);
    MOClient *adams = first.at(0);
    EXPECT_TRUE(adams->isClient());
    EXPECT_EQ(adams->ABUniqueID(), QStringLiteral("person-adams"));
    EXPECT_EQ(adams->company(), QStringLiteral("Acme GmbH"));
    // Adams has a company on her card but stays a person: isCompany is false.
    EXPECT_FALSE(adams->isCompany());
    ASSERT_NE(adams->defaultContact(), nullptr);
    EXPECT_EQ(adams->defaultContact()->mobile(), QStringLiteral("+49 170 1"));
    EXPECT_EQ(adams->defaultContact()->phone(), QStringLiteral("+49 30 2"));
    EXPECT_EQ(adams->defaultContact()->email(), QStringLiteral("zoe@acme.test"));
    ASSERT_EQ(adams->addresses().size(), 2);
    EXPECT_EQ(adams->defaultAddress()->city(), QStringLiteral("Berlin"));
    EXPECT_TRUE(first.at(1)->isCompany());
    EXPECT_EQ(first.at(1)->defaultContact()->phone(), QStringLiteral("+49-40-3"));
    EXPECT_EQ(first.at(2)->addresses().size(), 1) << "a person without addresses gets an empty one";
    ASSERT_TRUE(save(workbench));
    // The id and the object are kept to prove that the second run updates this same address in
    // place.
    const QString officeId = adams->defaultAddress()->ABIdentifier();
    MOAddress *office = adams->defaultAddress();
    // An address of the user's own, not from the card, is left alone.
    MOAddress *own = adams->addNewAddress();
    own->setCity(QStringLiteral("Hamburg"));

    // The card changes: a new city for the office.
    QFile card(QDir(folder).filePath(QStringLiteral("adams.vcf")));
    ASSERT_TRUE(card.open(QIODevice::ReadOnly));
    QByteArray text = card.readAll();
    card.close();
    // The street and city are replaced in the raw card text, where a semicolon separates the
    // vCard's address parts. If the text is not found nothing changes, and the Leipzig check
    // fails.
    text.replace("Main St 1;Berlin", "Canal St 9;Leipzig");
    ASSERT_TRUE(card.open(QIODevice::WriteOnly | QIODevice::Truncate));
    card.write(text);
    card.close();

    const QList<MOClient *> second = importer->createClientsFromAddressBook(*context, INAddressBook::read(folder).people());
    // The same client objects come back, in the same order.
    EXPECT_EQ(second, first);
    EXPECT_EQ(clients().size(), before + 3) << "no duplicates";
    // Three addresses: the two from the card and the user's own one in Hamburg.
    EXPECT_EQ(adams->addresses().size(), 3);
    EXPECT_EQ(office->city(), QStringLiteral("Leipzig"));
    EXPECT_EQ(office->ABIdentifier(), officeId);
    EXPECT_EQ(own->city(), QStringLiteral("Hamburg"));
    // createdClients collects across runs. The three clients from each run give 3 + 3 = 6.
    EXPECT_EQ(importer->createdClients().size(), 6);

    // Only the second run is undone, so the office goes back to Berlin.
    context->undoManager()->undo();
    settle();
    EXPECT_EQ(office->city(), QStringLiteral("Berlin")) << "the second run is one undo step";
}

// The sheet lists the chosen book's people; picking two and confirming imports them, selected in the pane;
// the workbench's command is enabled once a book is chosen.
TEST_F(INMakeClientFromAddressBookActionTest, Sheet_ImportsThePickedPeopleAndRemembersTheBook)
{
    // The command stays disabled until a book has been chosen.
    EXPECT_FALSE(workbench->validateCommand(INWorkbench::kAddClientFromAddressBook, nullptr));
    INWorkbenchClientController *pane = showPane(workbench);
    auto action = INMakeClientFromAddressBookAction::actionForClient(true, false);
    workbench->performAction(action);
    INAddressBookWindowController *sheet = action->windowController();
    ASSERT_NE(sheet, nullptr);
    sheet->chooseBook(folder);
    EXPECT_EQ(sheet->book().people().size(), 3);
    // Indexes 0 and 2 are Zoe Adams and Carla Diaz. The last one imported, Diaz, ends up selected
    // in the pane.
    sheet->setSelectedIndexes({ 0, 2 });
    ASSERT_FALSE(m_sheets.sheets.isEmpty());
    m_sheets.sheets.last()->accept();
    settle();
    ASSERT_EQ(pane->selectedObjects().size(), 1);
    auto *selected = dynamic_cast<MOClient *>(KeyValue::object(pane->selectedObjects().first()));
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->ABUniqueID(), QStringLiteral("person-diaz"));
    EXPECT_TRUE(workbench->validateCommand(INWorkbench::kAddClientFromAddressBook, nullptr));
    // The chosen folder is stored in the workbench's user defaults. That is what lets the next run
    // open on it.
    EXPECT_EQ(INAddressBook::chosenPath(workbench->userDefaults()), folder);
    // Both clients came as one undo step.
    const qsizetype imported = clients().size();
    context->undoManager()->undo();
    settle();
    EXPECT_EQ(clients().size(), imported - 2);

    // The next run opens on the book chosen before.
    auto again = INMakeClientFromAddressBookAction::actionForClient(true, false);
    workbench->performAction(again);
    ASSERT_NE(again->windowController(), nullptr);
    EXPECT_EQ(again->windowController()->book().people().size(), 3);
    // Rejecting the second sheet closes it without importing anything.
    m_sheets.sheets.last()->reject();
    settle();
}

// A book on a slow mount (here a pipe that gives its card only once the main thread has been seen
// turning) is read off the main thread, under a progress window saying so; the window goes with the
// reading.
TEST_F(INMakeClientFromAddressBookActionTest, SlowBook_IsReadOffTheMainThreadUnderProgress)
{
    auto action = INMakeClientFromAddressBookAction::actionForClient(true, false);
    workbench->performAction(action);
    INAddressBookWindowController *sheet = action->windowController();
    ASSERT_NE(sheet, nullptr);
    QFile card(QDir(folder).filePath(QStringLiteral("adams.vcf")));
    ASSERT_TRUE(card.open(QIODevice::ReadOnly));
    const QByteArray cards = card.readAll();
    const QString pipe = path(QStringLiteral("slow.vcf"));
    // Opening a named pipe for reading blocks until a writer opens it. Reading this book therefore
    // waits on the writer thread.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    const auto visibleProgress = [] {
        for (QWidget *widget : QApplication::allWidgets())
            if (widget->objectName() == u"ProgressWindow" && widget->isVisible())
                return widget;
        // The cast gives the lambda a single return type, so it can return either a widget or
        // null.
        return static_cast<QWidget *>(nullptr);
    };
    // The flag is atomic because the main thread sets it while the writer thread polls it.
    std::atomic<bool> turned = false;
    QString shownTitle;
    std::thread writer([&] {
        QFile out(pipe);
        if (!out.open(QIODevice::WriteOnly)) // waits for the reader
            return;
        // Because the call is queued, the lambda runs only when the main thread's event loop turns
        // while chooseBook is waiting. It records the progress title at that moment.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                if (QWidget *progress = visibleProgress())
                    if (auto *title = progress->findChild<QLabel *>(QStringLiteral("titleTextField")))
                        shownTitle = title->text();
                turned = true;
            },
            Qt::QueuedConnection);
        // After ten seconds without the main thread turning, the card is written anyway, so the
        // reader does not hang. The test then fails on turned.
        QDeadlineTimer deadline(10000);
        while (!turned && !deadline.hasExpired())
            QThread::msleep(5);
        // When out goes out of scope the pipe is closed, which ends the reader's file.
        out.write(cards);
    });
    sheet->chooseBook(pipe);
    // chooseBook has returned once the reading is done. The join comes after it, so the writer's
    // captures are still alive while the thread runs.
    writer.join();
    EXPECT_TRUE(turned) << "the main thread waited for the pipe";
    EXPECT_EQ(shownTitle, QStringLiteral("Reading the address book..."));
    EXPECT_EQ(visibleProgress(), nullptr);
    // The pipe carried only the Adams card, so the book holds one person.
    ASSERT_EQ(sheet->book().people().size(), 1);
    EXPECT_EQ(INAddressBook::identifier(sheet->book().people().first()), QStringLiteral("person-adams"));
    m_sheets.sheets.last()->reject();
    settle();
}

} // namespace
