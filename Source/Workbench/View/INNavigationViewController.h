// A stack of view controllers shown one at a time, with a sliding transition for pushes and pops: the list
// side and the detail side of the workbench each sit in one. The root is shown as it is; each pushed
// controller is wrapped in a layer with a back button (INNavigationLayerViewController). Listeners hear
// willPerformAction before a transition starts and didPerformAction when it ended; a transition that a
// newer one interrupts tells nothing more. Pushes run on the next pass of the event loop, so lists that
// are rearranging settle first. Main thread only.
//
// Actions: 0 the root was set (told at once, no animation), 1 a push, 2 a pop.
#pragma once

#include "Workbench/View/INViewController.h"

#include <QList>
#include <QPointer>

class INNavigationLayerViewController;
class QVariantAnimation;

class INNavigationViewController : public INViewController
{
    Q_OBJECT

public:
    enum Action { SetRoot = 0, Push = 1, Pop = 2 };
    // How the new view comes in: pushed (both slide), moved in over the old one, or revealed beneath the
    // old one as it slides away.
    enum class TransitionType { Push, MoveIn, Reveal };
    enum class TransitionSubtype { FromRight, FromLeft };
    struct Transition
    {
        TransitionType type = TransitionType::Push;
        TransitionSubtype subtype = TransitionSubtype::FromRight;
    };
    static constexpr int kTransitionMilliseconds = 200;

    explicit INNavigationViewController(QObject *parent = nullptr);
    ~INNavigationViewController() override;

    // The root first, then one layer per pushed controller.
    QList<INViewController *> viewControllers() const;
    // The top of the stack; above the root, the pushed controller inside the top layer.
    INViewController *currentViewController() const;
    int currentAction() const { return m_currentAction; }

    // The controller alone becomes the stack (not owned).
    void setRootViewController(INViewController *controller);
    // Pushes the controller (not owned) on the next pass of the event loop.
    void pushViewController(INViewController *controller);
    void popViewController();

    const Transition &animation() const { return m_animation; }
    void setAnimation(Transition transition) { m_animation = transition; }
    const Transition &backAnimation() const { return m_backAnimation; }
    void setBackAnimation(Transition transition) { m_backAnimation = transition; }
    // Tests make transitions short.
    void setTransitionDuration(int milliseconds) { m_duration = milliseconds; }
    bool isAnimating() const;

signals:
    void willPerformAction(int action);
    void didPerformAction(int action);

protected:
    QWidget *loadView() override;

private:
    void performPush(INViewController *controller);
    // Shows `incoming` in place of `outgoing` with the transition; didPerformAction follows at its end.
    void transition(QWidget *outgoing, QWidget *incoming, Transition transition);
    // Ends a running transition where it would end, telling nobody.
    void interruptTransition();
    void layoutCurrentView();

    QList<QPointer<INViewController>> m_stack;
    int m_currentAction = SetRoot;
    Transition m_animation;
    Transition m_backAnimation{TransitionType::Push, TransitionSubtype::FromLeft};
    int m_duration = kTransitionMilliseconds;
    QPointer<QVariantAnimation> m_running;
    QPointer<QWidget> m_outgoing;
    int m_pendingPushes = 0;
};
