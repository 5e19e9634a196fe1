/*
 * Wraps a pushed controller's view in a form with a back button. loadView places the content view
 * in the host area, and back asks the navigation controller to pop. The destructor takes the
 * content view out of the host so it outlives the layer. Both references are guarded pointers, so
 * either may already be gone.
 */
#include "Workbench/View/INNavigationLayerViewController.h"

#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/View/INNavigationViewController.h"

#include "ui_NavigationLayerView.h"

#include <QVBoxLayout>

INNavigationLayerViewController::INNavigationLayerViewController(INNavigationViewController *navigationViewController,
                                                                 INViewController *contentViewController)
    : INViewController(navigationViewController)
    , m_navigation(navigationViewController)
    , m_content(contentViewController)
{
}

INNavigationLayerViewController::~INNavigationLayerViewController()
{
    // The pushed controller keeps its view.
    if (m_content && m_content->isViewLoaded() && m_content->view() && isViewLoaded() && m_ui
        && m_content->view()->parentWidget() == m_ui->hostView) {
        m_content->view()->hide();
        m_content->view()->setParent(nullptr);
    }
}

QWidget *INNavigationLayerViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::NavigationLayerView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    m_ui->backButton->setIcon(Icons::icon(QStringLiteral("go-previous")));
    connect(m_ui->backButton, &QToolButton::clicked, this, &INNavigationLayerViewController::back);
    auto *layout = new QVBoxLayout(m_ui->hostView);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the content view to the layout makes it a child of the host area.
    if (m_content) {
        QWidget *content = m_content->view();
        layout->addWidget(content);
        content->show();
    }
    return view;
}

void INNavigationLayerViewController::back()
{
    // Once the navigation controller is gone, back does nothing.
    if (m_navigation)
        m_navigation->popViewController();
}
