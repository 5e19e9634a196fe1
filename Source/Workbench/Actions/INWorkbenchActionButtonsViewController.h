// The detail side of a pane when nothing or several objects are selected: the pane's title for that case
// and its actions as buttons, group by group ("ActionButtonsView"). A button runs its action through the
// workbench. Made once by the workbench view controller. Main thread only.
#pragma once

#include "Workbench/Actions/INWorkbenchAction.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>

class QBoxLayout;
namespace Ui {
class ActionButtonsView;
}

class INWorkbenchActionButtonsViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INWorkbenchActionButtonsViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchActionButtonsViewController() override;

    const INWorkbenchActionGroups &actions() const { return m_actions; }
    void setActions(const INWorkbenchActionGroups &actions);

protected:
    QWidget *loadView() override;

private:
    void rebuildButtons();

    INWorkbenchActionGroups m_actions;
    std::unique_ptr<Ui::ActionButtonsView> m_ui;
};
