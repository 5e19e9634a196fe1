// One pushed controller of a navigation stack, shown with a back button above it ("NavigationLayerView").
// Owned by the navigation controller while it is on the stack; the pushed controller is not owned and
// its view is taken back out of the layer when the layer goes. Main thread only.
#pragma once

#include "Workbench/View/INNavigationViewController.h"

#include "Workbench/View/INViewController.h"

#include <memory>

class INNavigationViewController;
namespace Ui {
class NavigationLayerView;
}

class INNavigationLayerViewController : public INViewController
{
    Q_OBJECT

public:
    INNavigationLayerViewController(INNavigationViewController *navigationViewController,
                                    INViewController *contentViewController);
    ~INNavigationLayerViewController() override;

    INNavigationViewController *navigationViewController() const { return m_navigation; }
    INViewController *contentViewController() const { return m_content; }
    // Pops the navigation controller.
    void back();

protected:
    QWidget *loadView() override;

private:
    QPointer<INNavigationViewController> m_navigation;
    QPointer<INViewController> m_content;
    std::unique_ptr<Ui::NavigationLayerView> m_ui;
};
