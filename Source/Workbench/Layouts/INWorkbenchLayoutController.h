// The layouts pane of the workbench ("INWorkbenchLayoutController"): the layouts of the database,
// filtered by scope and sorted by name or scope, the selected one in the layout edit page. Its commands
// duplicate, export, import and delete layouts (the row's context menu; import also when nothing is
// selected). A layout's edits reach its package when the selection moves away from it (a failure is
// shown) and when the window closes (a failure is logged, closing goes on). Made by the workbench
// through the registry of content controllers; main thread only.
#pragma once

#include "Workbench/Content/INWorkbenchContentController.h"

class INLayoutEditViewController;
class MOLayout;

class INWorkbenchLayoutController : public INWorkbenchContentController
{
    Q_OBJECT

public:
    explicit INWorkbenchLayoutController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchLayoutController() override;

    // Registers the pane under its class name with the registry of content controllers.
    static void registerController();

    QString entityName() const override;
    QList<ArrangedColumn> columns() const override;
    QStringList searchKeyPaths() const override { return { QStringLiteral("name") }; }
    // "name" and "scope".
    QStringList availableSortDescriptorKeyPaths() const override;
    // One filter per layout scope, in the order of the scopes.
    static FilterGroups filterGroups();

    // The detail page; a layout designer shows its view in it.
    INLayoutEditViewController *editViewController() const { return m_editViewController; }

    // The commands; each acts on the last layout a command applies to (the clicked row or the selection).
    void duplicateSelection();
    void exportSelection();
    void importLayout();
    void deleteSelection();
    // Installs the layout file (a package or an archived layout) and selects it; a refusal is shown.
    MOLayout *importLayoutFromPath(const QString &path);

    INWorkbenchActionGroups emptySelectionActions() const override;
    QMenu *contextMenuForRow(int row) override;
    void updateDetailViewControllersWithRepresentedObject(const QVariant &object) override;

protected:
    void viewDidLoad() override;
    void workbenchWillClose(const Notification &notification) override;

private:
    MOLayout *commandLayout() const;
    // Writes the edits of the layouts to their packages; each failure is shown.
    void saveContentOfLayouts(const QVariantList &layouts);
    void presentError(const Error &error);

    INLayoutEditViewController *m_editViewController;
    QVariantList m_shownLayouts; // the selection whose edits are saved when it changes
    QMenu *m_contextMenu = nullptr;
};
