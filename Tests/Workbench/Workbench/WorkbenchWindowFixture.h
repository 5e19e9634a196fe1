// What the workbench's tests stand on: databases made with the default content (made once per run and
// copied for each test), opened in workbench windows through the application's documents with services
// of the test's own (user defaults in a temporary folder, a notification center, recording alerts and
// panels), and a documents pane standing in for the real one: a list of "Entry" sorted by "nr" or
// "entryDate", searched in "nr" and "subject", with two filters.
#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Package/StorageFileSystem.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "ViewsAndControls/Support/RecordingServices.h"
#include "Workbench/Application/INApplicationDocuments.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Content/INWorkbenchContentController.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

class ManagedObject;
class MOEntry;

namespace WorkbenchWindowTest {

// A list of documents, as the documents pane will be.
class TestEntryController : public INWorkbenchContentController
{
public:
    using INWorkbenchContentController::INWorkbenchContentController;
    QString entityName() const override { return QStringLiteral("Entry"); }
    QList<ArrangedColumn> columns() const override;
    QStringList searchKeyPaths() const override { return { QStringLiteral("nr"), QStringLiteral("subject") }; }
    QStringList availableSortDescriptorKeyPaths() const override
    {
        return { QStringLiteral("nr"), QStringLiteral("entryDate") };
    }
    // "Drafts" (no sent date) and "Sent".
    static FilterGroups filters();
};

// Runs the event loop until nothing queued for now is left.
void settle();

class WorkbenchWindowFixture : public ::testing::Test
{
protected:
    WorkbenchWindowFixture();
    ~WorkbenchWindowFixture() override;

    INApplicationServices services();
    // A copy of a new database at <name>.ambreldb3 in the test's folder.
    QString makeDatabase(const QString &name = QStringLiteral("Shop"));
    // The database opened in its window (kept open by the fixture).
    INWorkbench *open(const QString &packagePath);
    // A new database, opened.
    INWorkbench *openNew(const QString &name = QStringLiteral("Shop"));
    // A document of the first document type, numbered `nr`, dated `entryDate`, sent on `sentDate` (none:
    // a draft).
    static MOEntry *makeEntry(INWorkbench *workbench, const QString &nr, const QDateTime &entryDate,
                              const QDateTime &sentDate = {});
    static bool save(INWorkbench *workbench);

    QTemporaryDir m_dir;
    UserDefaults m_defaults;
    NotificationCenter m_center;
    StorageFileSystem m_fileSystem;
    INDBBackupManager m_backupManager;
    INDocumentController m_controller;
    RecordingAlertPresenter m_alerts;
    RecordingFileDialogs m_fileDialogs;
    RecordingSheetRunner m_sheets;
    InterfaceServices m_interface;
    std::unique_ptr<INApplicationDocuments> m_documents;
};

} // namespace WorkbenchWindowTest
