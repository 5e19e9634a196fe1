// The sidebar of a workbench window ("WorkbenchSidebarView"): the sidebar tree in an outline. Selecting a
// node opens its list pane with the node's object and predicate; the remove button deletes a deletable
// node's object; nodes are reordered by dragging (fixed nodes keep their order in the database's
// parameters); the add button offers new categories and smart collections; the expanded nodes are kept
// per database. Each node shows how many objects its list holds, counted by the store (never fetched) on
// another thread (INSidebarCounter), and counted again a moment after the data changed; unsaved changes
// are counted at once on the main thread. Owned by the workbench; main thread only.
#pragma once

#include "Workbench/Workbench/INWorkbench.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Workbench/Sidebar/INSidebarCounter.h"
#include "Workbench/View/INViewController.h"

#include <QMetaObject>
#include <QModelIndex>
#include <QPointer>

#include <memory>
#include <optional>

class DelayedCalls;
class INDocumentParams;
class INSidebarItem;
class INSidebarOutlineView;
class INSidebarRootItem;
class INSidebarTreeModel;
class INWorkbench;
class ManagedObjectContext;
class QMenu;
class QToolButton;
namespace Ui {
class WorkbenchSidebarView;
}

class INWorkbenchSidebarViewController : public INViewController
{
    Q_OBJECT

public:
    // After a change of the data, the counts are taken again this much later (changes come in bursts).
    static constexpr int kCountRefreshDelayMilliseconds = 300;

    explicit INWorkbenchSidebarViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchSidebarViewController() override;

    INWorkbench *workbench() const { return m_workbench; }
    // Made with the view.
    INSidebarRootItem *content() const { return m_content.get(); }
    INSidebarTreeModel *treeModel() const { return m_model; }
    INSidebarOutlineView *outlineView() const;
    QMenu *addMenu() const;

    INSidebarItem *selectedItem() const;
    // Whether the node selected as the window opened has yet to show its pane (it does so on a pass of
    // the event loop after the window's first paint, once the node's count that paint asked for is in).
    bool isRestoringPane() const;
    // On the next pass of the event loop (a pending one for the node selected now is cancelled): the first
    // node with the identifier, when it is not selected already.
    void selectNodeWithIdentifier(const QString &identifier);
    void selectNodeWithRepresentedObject(const QVariant &object);
    void selectNode(INSidebarItem *node);
    // Selects no node: the pane shown is no node's.
    void deselectNode();
    // The workbench shows the pane of `contentControllerKey`: a selected node of another pane gives way, so
    // the sidebar never names a pane that is not shown.
    void contentControllerDidChange(const QString &contentControllerKey);
    void expandParentsForNodeWithRepresentedObject(const QVariant &object);
    // Deletes the selected node's object when it may be deleted, then selects the nearest node above.
    void remove();
    // Opens the selected node's pane with the node's object and predicate.
    void outlineViewSelectionDidChange();
    // The number of objects the node's list holds, counted in the store; none for nodes without a list.
    std::optional<qsizetype> countForItem(const INSidebarItem *item) const;
    // Whether the counts shown are those of the data as it stands: no count is being taken or waits for
    // its moment after a change.
    bool countsAreCurrent() const;
    // The count shown for the selected node, when the pane of `contentControllerKey` lists the node's
    // objects alone (`predicate` is the node's) and the count is that of the data as it stands (taken
    // since the last change, none unsaved): the pane needs not count them again. None otherwise.
    std::optional<qsizetype> currentCountOfSelectedNode(const QString &contentControllerKey, const PredicatePtr &predicate) const;
    // The entity counted for the nodes of a pane ("Entry" for the documents); empty: no count.
    static QString countedEntityForKey(const QString &contentControllerKey);
    // Saves the expanded nodes (the window is closing) and lets go of the tree.
    void workbenchWillClose();

protected:
    QWidget *loadView() override;
    // Notes the sidebar's first paint.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The pane of the node selected as the window opened, once the window has painted.
    void showRestoredPane();
    // After that paint: the pane, once the node's count the paint asked for is in.
    void showRestoredPaneOnceCounted();
    // A count asked for is in: the restored pane may have waited for it.
    void countTaken(const void *node);
    // The outline asks for a node's count (INSidebarTreeModel::CountRequest).
    void requestCount(const INSidebarItem *item, quint64 request);
    // Counts the nodes asked for on this turn of the event loop.
    void startCounting();
    // The objects of `entity` the predicate filters, counted in `context` (none when the store fails).
    static std::optional<qsizetype> count(ManagedObjectContext &context, const QString &entity, const PredicatePtr &predicate);
    void scheduleSelection(const QString &key, std::function<INSidebarItem *()> find);
    void rebuildAddMenu();
    void saveOrder(INSidebarItem *parent);
    INDocumentParams *params() const;
    // The first node below `parent`, in the order shown, whose pane can be shown.
    QModelIndex firstSelectableIndex(const QModelIndex &parent) const;
    // The node selected last in this database's window, kept in the user defaults under this key.
    QString selectionDefaultsKey() const;
    QString savedSelection() const;

    QPointer<INWorkbench> m_workbench;
    std::unique_ptr<INSidebarRootItem> m_content;
    INSidebarTreeModel *m_model = nullptr;
    std::unique_ptr<Ui::WorkbenchSidebarView> m_ui;
    DelayedCalls *m_delayedCalls;
    std::unique_ptr<INSidebarCounter> m_counter;
    QList<INSidebarCounter::Wanted> m_wantedCounts; // asked for, not counted yet (startCounting)
    QMetaObject::Connection m_contextChanges;
    bool m_paintedOnce = false; // a pass of the event loop has run since the sidebar's first paint
    bool m_restoreAwaitsCount = false; // the restored pane waits for its node's count
    NotificationCenter::Observation m_willClose;
};
