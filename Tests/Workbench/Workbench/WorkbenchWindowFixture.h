// What the workbench window's tests stand on, beside the shell's fixture: new databases copied from one
// made once per run, opened in workbench windows through the application's documents, and a documents
// pane standing in for the real one: a list of "Entry" sorted by "nr" or "entryDate", searched in "nr"
// and "subject".
#pragma once

#include "Workbench/Application/INApplicationDocuments.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Content/INWorkbenchContentController.h"
#include "Workbench/WorkbenchTestSupport.h"

class MOEntry;

namespace WorkbenchWindowTest {

using WorkbenchTest::settle;
using WorkbenchTest::waitForPane;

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

// While it lives, `key` names a pane (the list of documents above, standing in for a pane the
// application does not have yet), so that the sidebar's nodes of that key can be selected.
class StandInPane
{
public:
    explicit StandInPane(const char *key);
    ~StandInPane();
    StandInPane(const StandInPane &) = delete;
    StandInPane &operator=(const StandInPane &) = delete;

private:
    QString m_key;
};

class WorkbenchWindowFixture : public WorkbenchTest::WorkbenchFixture
{
protected:
    WorkbenchWindowFixture();
    ~WorkbenchWindowFixture() override;

    // A copy of a new database at <name>.ambreldb3 in the test's folder.
    QString copyNewDatabase(const QString &name = QStringLiteral("Shop"));
    // The database opened in its window (kept open by the fixture).
    INWorkbench *open(const QString &packagePath);
    // A new database, opened.
    INWorkbench *openNew(const QString &name = QStringLiteral("Shop"));
    // A document of the first document type, numbered `nr`, dated `entryDate`, sent on `sentDate` (none:
    // a draft).
    static MOEntry *makeEntry(INWorkbench *workbench, const QString &nr, const QDateTime &entryDate,
                              const QDateTime &sentDate = {});
    static bool save(INWorkbench *workbench);
    // The texts the pane's list shows in the column of `keyPath`, row by row.
    static QStringList columnTexts(INWorkbenchContentController *pane, const QString &keyPath);

    std::unique_ptr<INApplicationDocuments> m_documents;

private:
    // The panes registered when the test began, given back when it ends.
    INContentControllerRegistry::Registry m_panesBefore;
};

} // namespace WorkbenchWindowTest
