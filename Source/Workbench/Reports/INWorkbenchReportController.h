// The reports pane of the workbench ("INWorkbenchReportController"): the database's report collections
// (smart collections, filtered by kind: documents, items, payments, clients), and for the one selected
// its table page (INReportGeneralViewController of its kind) followed by its preview through the
// kind's report layout, with the send menu (save as PDF, print, e-mail). A collection of no known kind
// shows the preview alone, which then has nothing to render. The empty selection offers a new report of
// each kind. Made by the workbench through the registry of content controllers; main thread only.
#pragma once

#include "Workbench/Actions/INWorkbenchAction.h"
#include "Workbench/Content/INWorkbenchContentController.h"

#include <QHash>

class INPreviewDetailViewController;
class INReportGeneralViewController;
class QMenu;

class INWorkbenchReportController : public INWorkbenchContentController, public INWorkbenchActionDelegate
{
    Q_OBJECT

public:
    explicit INWorkbenchReportController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchReportController() override;

    // Registers the pane under its class name with the registry of content controllers.
    static void registerController();

    QString entityName() const override { return QStringLiteral("SmartCollection"); }
    QList<ArrangedColumn> columns() const override;
    QStringList searchKeyPaths() const override { return { QStringLiteral("title") }; }
    // "title" and "targetEntityName".
    QStringList availableSortDescriptorKeyPaths() const override;
    // The new-report actions of the kinds ("Documents", "Items", "Payments", "Clients"), when the
    // application has the smart-collection action.
    INWorkbenchActionGroups emptySelectionActions() const override;

    // The table page of a kind; null for another name.
    INReportGeneralViewController *generalViewController(const QString &targetEntityName) const
    {
        return m_generalViewControllers.value(targetEntityName);
    }
    INPreviewDetailViewController *previewController() const { return m_previewController; }
    // The menu of the preview's send button, made once.
    QMenu *sendMenu();

    void updateDetailViewControllersWithRepresentedObject(const QVariant &object) override;
    void didShowDetailViewController(INWorkbenchDetailViewController *controller) override;

    // A new report of the kind (tag 0 documents, 1 items, 2 payments, 3 clients; outside: the nearest).
    void addSmartCollectionBySenderTag(int tag);
    // Deletes the last collection a command applies to (the clicked row, else the selection); nothing
    // without one.
    void remove();
    // The row's menu: delete the report.
    QMenu *contextMenuForRow(int row) override;

    // The share actions act on the selected collection.
    INWorkbenchActionPtr workbenchWillPerformAction(INWorkbench &workbench, const INWorkbenchActionPtr &action) override;

protected:
    void viewDidLoad() override;

private:
    QHash<QString, INReportGeneralViewController *> m_generalViewControllers;
    INPreviewDetailViewController *m_previewController;
    QMenu *m_sendMenu = nullptr;
    QMenu *m_contextMenu = nullptr;
    INWorkbenchActionGroups m_sendActions;
};
