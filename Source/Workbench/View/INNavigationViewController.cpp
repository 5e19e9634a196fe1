/*
 * Keeps a stack of guarded controller pointers inside one container widget and switches between
 * them with a single animation at a time. setRootViewController replaces the stack at once.
 * pushViewController defers to performPush on the next event-loop pass, which wraps the controller
 * in a layer. popViewController removes the top layer. Push and pop both run through transition,
 * which records its animation in m_running. Any newer transition, root change or destruction first
 * calls interruptTransition, which ends the old animation without reporting it. layoutCurrentView
 * keeps the top view filling the container whenever no animation runs.
 */
#include "Workbench/View/INNavigationViewController.h"

#include "Workbench/View/INNavigationLayerViewController.h"

#include <QEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace {

// The container keeps the shown view filling it, except while a transition moves the views.
class NavigationView : public QWidget
{
public:
    explicit NavigationView(std::function<void()> layout)
        : m_layout(std::move(layout))
    { }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The callback is layoutCurrentView, so every resize refits the shown view unless a
        // transition is moving the views.
        m_layout();
    }

private:
    std::function<void()> m_layout;
};

QWidget *viewOf(INViewController *controller)
{
    return controller ? controller->view() : nullptr;
}

} // namespace

INNavigationViewController::INNavigationViewController(QObject *parent)
    : INViewController(parent)
{
}

INNavigationViewController::~INNavigationViewController()
{
    // Ends a running transition first, hiding its outgoing view, before views are handed back.
    interruptTransition();
    // Views of controllers that are not ours go back to them.
    for (const QPointer<INViewController> &controller : std::as_const(m_stack)) {
        // Layers are children of this controller and go with it; other controllers get their views
        // hidden and unparented, so deleting the container does not delete them.
        if (controller && controller->parent() != this && controller->isViewLoaded() && controller->view()
            && isViewLoaded() && controller->view()->parentWidget() == view()) {
            controller->view()->hide();
            controller->view()->setParent(nullptr);
        }
    }
}

QWidget *INNavigationViewController::loadView()
{
    auto *view = new NavigationView([this] { layoutCurrentView(); });
    view->setObjectName(QStringLiteral("navigationView"));
    return view;
}

QList<INViewController *> INNavigationViewController::viewControllers() const
{
    QList<INViewController *> controllers;
    for (const QPointer<INViewController> &controller : m_stack) {
        if (controller)
            controllers.append(controller);
    }
    return controllers;
}

INViewController *INNavigationViewController::currentViewController() const
{
    if (m_stack.isEmpty())
        return nullptr;
    // Above the root the top entry is a layer, so its content is returned; a single root entry is
    // returned as it is, even if it is a layer.
    INViewController *top = m_stack.last();
    if (m_stack.size() > 1) {
        if (auto *layer = qobject_cast<INNavigationLayerViewController *>(top))
            return layer->contentViewController();
    }
    return top;
}

bool INNavigationViewController::isAnimating() const
{
    return m_running != nullptr;
}

void INNavigationViewController::setRootViewController(INViewController *controller)
{
    emit willPerformAction(SetRoot);
    interruptTransition();
    QWidget *container = view();
    // Old views leave the container hidden and unparented. Controllers owned here are deleted
    // later, unless one of them is also the new root.
    for (const QPointer<INViewController> &old : std::as_const(m_stack)) {
        if (!old)
            continue;
        if (old->isViewLoaded() && old->view() && old->view()->parentWidget() == container) {
            old->view()->hide();
            old->view()->setParent(nullptr);
        }
        if (old->parent() == this && old != controller)
            old->deleteLater();
    }
    m_stack.clear();
    if (controller) {
        m_stack.append(controller);
        // The new root's view is loaded if needed and fills the container at once, without
        // animation.
        QWidget *shown = controller->view();
        shown->setParent(container);
        shown->setGeometry(container->rect());
        shown->show();
    }
    m_currentAction = SetRoot;
    // SetRoot is reported at once, while push and pop report when their animation ends.
    emit didPerformAction(SetRoot);
}

void INNavigationViewController::pushViewController(INViewController *controller)
{
    if (!controller)
        return;
    emit willPerformAction(Push);
    // Counts pushes that are queued but not yet performed.
    ++m_pendingPushes;
    QPointer<INViewController> pushed(controller);
    // The guarded pointer drops the push if the controller is destroyed before the event loop gets
    // to it.
    QTimer::singleShot(0, this, [this, pushed] {
        --m_pendingPushes;
        if (pushed)
            performPush(pushed);
    });
}

void INNavigationViewController::performPush(INViewController *controller)
{
    QWidget *outgoing = m_stack.isEmpty() ? nullptr : viewOf(m_stack.last());
    // The layer takes this controller as its parent, so it is owned here until it is popped.
    auto *layer = new INNavigationLayerViewController(this, controller);
    QWidget *incoming = layer->view();
    incoming->setParent(view());
    m_currentAction = Push;
    m_stack.append(layer);
    transition(outgoing, incoming, m_animation);
}

void INNavigationViewController::popViewController()
{
    // The root is never popped.
    if (m_stack.size() < 2)
        return;
    emit willPerformAction(Pop);
    interruptTransition();
    QPointer<INViewController> top = m_stack.takeLast();
    QWidget *outgoing = viewOf(top);
    QWidget *incoming = viewOf(m_stack.last());
    // The view being revealed is put back into the container if it had been moved out of it.
    if (incoming && incoming->parentWidget() != view())
        incoming->setParent(view());
    m_currentAction = Pop;
    transition(outgoing, incoming, m_backAnimation);
    // The layer goes once its view left the screen.
    if (top && top->parent() == this) {
        if (m_running)
            connect(m_running, &QObject::destroyed, top, &QObject::deleteLater);
        else
            top->deleteLater();
    }
}

void INNavigationViewController::transition(QWidget *outgoing, QWidget *incoming, Transition kind)
{
    interruptTransition();
    QWidget *container = view();
    const int width = container->width();
    // FromRight gives direction 1, so the incoming view starts one container width to the right
    // and the views move left; FromLeft mirrors this.
    const int direction = kind.subtype == TransitionSubtype::FromRight ? 1 : -1;
    if (incoming) {
        incoming->setGeometry(container->rect().translated(direction * width, 0));
        incoming->show();
        incoming->raise();
        // For Reveal, the incoming view waits in place beneath, and only the outgoing view slides
        // off.
        if (kind.type == TransitionType::Reveal && outgoing) {
            incoming->move(0, 0);
            outgoing->raise();
        }
    }
    m_outgoing = outgoing;
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(m_duration);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> in(incoming);
    QPointer<QWidget> out(outgoing);
    connect(animation, &QVariantAnimation::valueChanged, this, [=](const QVariant &value) {
        const double progress = value.toDouble();
        // With width 400, FromRight and progress 0.5, shift is 200: the incoming view sits at x
        // 200 and the outgoing at x -200. MoveIn keeps the outgoing view still; Reveal keeps the
        // incoming view still.
        const int shift = int(direction * width * progress);
        if (in && kind.type != TransitionType::Reveal)
            in->move(direction * width - shift, 0);
        if (out && kind.type != TransitionType::MoveIn)
            out->move(-shift, 0);
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        // A handler whose animation is no longer the running one does nothing, so only the latest
        // transition reports.
        if (m_running != animation)
            return;
        m_running = nullptr;
        if (m_outgoing)
            m_outgoing->hide();
        m_outgoing = nullptr;
        layoutCurrentView();
        animation->deleteLater();
        emit didPerformAction(m_currentAction);
    });
    m_running = animation;
    animation->start();
}

void INNavigationViewController::interruptTransition()
{
    if (!m_running)
        return;
    QVariantAnimation *running = m_running;
    // m_running is cleared before stopping, so the finished handler's check fails and no
    // didPerformAction goes out.
    m_running = nullptr;
    running->stop();
    running->deleteLater();
    if (m_outgoing)
        m_outgoing->hide();
    m_outgoing = nullptr;
    layoutCurrentView();
}

void INNavigationViewController::layoutCurrentView()
{
    // While an animation runs, view positions belong to it; before the view loads there is nothing
    // to lay out.
    if (m_running || m_stack.isEmpty() || !isViewLoaded())
        return;
    if (QWidget *shown = viewOf(m_stack.last())) {
        // Only a view that still sits in the container is resized and shown.
        if (shown->parentWidget() == view()) {
            shown->setGeometry(view()->rect());
            shown->show();
        }
    }
}
