// The projects pane of the workbench ("INWorkbenchProjectController", titled "Projects"): the projects of
// the database, filtered into active and archived ones, sortable by name and number, each row in the
// colour of its payment status. Its detail pages are "General", "Notes" and "Files". A project's
// documents open as a documents list pushed over the pane (double-click, or "Show Documents"). Made by
// the workbench through the registry of content controllers. Main thread only.
#pragma once

#include "Workbench/Content/INWorkbenchContentController.h"

class INWorkbenchEntryController;
class MOProject;

class INWorkbenchProjectController : public INWorkbenchContentController
{
    Q_OBJECT

public:
    explicit INWorkbenchProjectController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchProjectController() override;

    // Registers the pane and the "Add Project" command under their class names.
    static void registerController();

    QString entityName() const override { return QStringLiteral("Project"); }
    QList<ArrangedColumn> columns() const override;
    QStringList searchKeyPaths() const override;
    QStringList availableSortDescriptorKeyPaths() const override;

    // Pushes the documents of the project in `row` of the list as a documents pane titled with its name;
    // the same documents pane serves every project.
    void showEntries(int row);
    INWorkbenchEntryController *entriesController() const { return m_entriesController; }
    void add();
    // Deletes the last applicable project; a project that may not be deleted stays.
    void remove();

protected:
    void viewDidLoad() override;
    QMenu *contextMenuForRow(int row) override;

private:
    INWorkbenchActionPtr m_makeProjectAction;
    INWorkbenchEntryController *m_entriesController = nullptr;
    QMenu *m_contextMenu = nullptr;
    int m_menuRow = -1;
};
