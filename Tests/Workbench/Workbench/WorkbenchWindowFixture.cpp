/*
 * Provides the workbench window tests with a pane controller for "Entry", a registration of it
 * under a chosen key that lasts as long as a StandInPane object, and a fixture that opens
 * databases in windows. The constructor empties the process-wide pane registry after keeping a
 * copy, then registers TestEntryController under the entry key. The destructor settles events,
 * drops the application documents and puts the saved registry back. Each database is a folder copy
 * of one template, built the first time a copy is asked for, opened through m_documents and waited
 * on until its pane shows.
 */
#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/Predicate.h"
#include "Storage/Package/FolderCopy.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QTableView>

#include <algorithm>

namespace WorkbenchWindowTest {

QList<ArrangedColumn> TestEntryController::columns() const
{
    return { { QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number") },
             { QStringLiteral("subject"), QStringLiteral("subject"), QStringLiteral("Subject") } };
}

INWorkbenchContentController::FilterGroups TestEntryController::filters()
{
    // One group of two filters whose predicates negate each other, so every entry matches exactly
    // one of them.
    return { { { QStringLiteral("Drafts"), Predicate::parse(QStringLiteral("sentDate == nil")) },
               { QStringLiteral("Sent"), Predicate::parse(QStringLiteral("sentDate != nil")) } } };
}

StandInPane::StandInPane(const char *key)
    : m_key(QString::fromLatin1(key))
{
    // The registration lasts while this object lives; the destructor unregisters the same key.
    INContentControllerRegistry::registerController<TestEntryController>(m_key);
}

StandInPane::~StandInPane()
{
    INContentControllerRegistry::shared().unregisterClass(m_key);
}

WorkbenchWindowFixture::WorkbenchWindowFixture()
    : m_panesBefore(INContentControllerRegistry::shared())
{
    // Each test starts with the stand-in alone: panes other suites of this process registered would make
    // their sidebar nodes selectable here.
    for (const QString &className : m_panesBefore.classNames())
        INContentControllerRegistry::shared().unregisterClass(className);
    INContentControllerRegistry::registerController<TestEntryController>(
        QString::fromLatin1(INWorkbench::kEntryControllerKey));
    m_documents = std::make_unique<INApplicationDocuments>(services());
}

WorkbenchWindowFixture::~WorkbenchWindowFixture()
{
    settle();
    m_documents.reset();
    // Assigning the copy taken in the constructor undoes both the clearing and the entry key
    // registered there.
    INContentControllerRegistry::shared() = m_panesBefore;
}

QString WorkbenchWindowFixture::copyNewDatabase(const QString &name)
{
    // Made once per run: a new database takes a while.
    static QTemporaryDir folder;
    static QString made;
    // Function statics outlive each test, so the template is built once per process and every
    // later call only copies it; an empty `made` means it is not built yet.
    if (made.isEmpty()) {
        const QString path = folder.filePath(QStringLiteral("Template.ambreldb3"));
        makeDatabase(path);
        made = path;
    }
    const QString path = packagePath(name);
    Error error;
    // A failed copy fails the test, but the path is still returned, so the caller goes on with
    // whatever is there.
    if (!FolderCopy::copyFolder(made, path, &error))
        ADD_FAILURE() << error.toString().toStdString();
    return path;
}

INWorkbench *WorkbenchWindowFixture::open(const QString &packagePath)
{
    Error error;
    INWorkbench *workbench = m_documents->openDocument(packagePath, nullptr, &error);
    if (!workbench)
        ADD_FAILURE() << error.toString().toStdString();
    // Pending events run before the wait; with a null workbench, waitForPane returns at once.
    settle();
    waitForPane(workbench);
    return workbench;
}

INWorkbench *WorkbenchWindowFixture::openNew(const QString &name)
{
    return open(copyNewDatabase(name));
}

MOEntry *WorkbenchWindowFixture::makeEntry(INWorkbench *workbench, const QString &nr, const QDateTime &entryDate,
                                           const QDateTime &sentDate)
{
    ManagedObjectContext *context = workbench->managedObjectContext();
    const QList<ManagedObject *> types = context->executeFetchRequest(FetchRequest(QStringLiteral("EntryType")));
    auto *entry = context->insertNewObject<MOEntry>(QStringLiteral("Entry"));
    // Takes the first EntryType the fetch returns; with none, or a first object that is not an
    // MOEntryType, the entry gets no type.
    entry->setEntryType(types.isEmpty() ? nullptr : dynamic_cast<MOEntryType *>(types.first()));
    entry->setNr(nr);
    entry->setEntryDate(entryDate);
    // The default, invalid QDateTime leaves sentDate unset, so the entry falls under the "Drafts"
    // filter.
    if (sentDate.isValid())
        entry->setSentDate(sentDate);
    return entry;
}

bool WorkbenchWindowFixture::save(INWorkbench *workbench)
{
    Error error;
    const bool saved = workbench->managedObjectContext()->save(&error);
    EXPECT_TRUE(saved) << error.toString().toStdString();
    settle();
    return saved;
}

QStringList WorkbenchWindowFixture::columnTexts(INWorkbenchContentController *pane, const QString &keyPath)
{
    const int column = pane->columnOfKeyPath(keyPath);
    QStringList texts;
    const QAbstractItemModel *model = pane->tableView() ? pane->tableView()->model() : nullptr;
    // A negative column means no column shows the key path; that, or a pane without a table model,
    // gives an empty list and a failure.
    if (column < 0 || !model) {
        ADD_FAILURE() << "no column shows " << keyPath.toStdString();
        return texts;
    }
    // Reads each row's display text in the model's current row order.
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, column).data(Qt::DisplayRole).toString());
    return texts;
}

} // namespace WorkbenchWindowTest
