// A command of the workbench that a pane offers as a button, a menu entry or a toolbar item: a title, an
// icon and an optional delegate, run by INWorkbench::performAction with the workbench. Concrete commands
// subclass it; two generic kinds call a member function of a target with the action (as a menu command
// gets its sender) or a block with the workbench.
// Actions are shared: a pane keeps its action groups, the menus and buttons showing them hold them too,
// and a delegate may hand over another action it made. Main thread only.
#pragma once

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class INWorkbench;
class INWorkbenchAction;
class MOEntry;
using INWorkbenchActionPtr = std::shared_ptr<INWorkbenchAction>;
// Groups of actions, shown separated in menus and button rows.
using INWorkbenchActionGroups = QList<QList<INWorkbenchActionPtr>>;

// Told around each run of an action that names it as its delegate (a QObject that implements this).
class INWorkbenchActionDelegate
{
public:
    virtual ~INWorkbenchActionDelegate() = default;
    // The action to run instead: `action` itself to run it unchanged, another one, or null to cancel.
    virtual INWorkbenchActionPtr workbenchWillPerformAction(INWorkbench &workbench, const INWorkbenchActionPtr &action)
    {
        Q_UNUSED(workbench);
        return action;
    }
    // After the run, with the action that ran.
    virtual void workbenchDidPerformAction(INWorkbench &workbench, const INWorkbenchActionPtr &action)
    {
        Q_UNUSED(workbench);
        Q_UNUSED(action);
    }
};

class INWorkbenchAction : public std::enable_shared_from_this<INWorkbenchAction>
{
public:
    INWorkbenchAction() = default;
    virtual ~INWorkbenchAction() = default;
    INWorkbenchAction(const INWorkbenchAction &) = delete;
    INWorkbenchAction &operator=(const INWorkbenchAction &) = delete;

    const QString &title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    const QIcon &image() const { return m_image; }
    void setImage(const QIcon &image) { m_image = image; }
    // Sets the image from an interface image name or a freedesktop icon name ("print-24").
    void setImageNamed(const QString &name);

    // Weak: a delegate that goes away stops being asked.
    INWorkbenchActionDelegate *delegate() const;
    void setDelegate(QObject *delegate);

    // Runs the command; the base does nothing. Called by INWorkbench::performAction only.
    virtual void performWithWorkbench(INWorkbench &workbench);

    // A new action that calls `method` of `target` with the action itself. The target is not owned and
    // must outlive the action.
    template<class T> static INWorkbenchActionPtr actionWithTarget(T *target, void (T::*method)(INWorkbenchAction *));
    // A new action that calls `block` with the workbench.
    static INWorkbenchActionPtr actionWithBlock(std::function<void(INWorkbench &)> block);
    // A new action that shows the document in the workbench: in its type's sidebar node when the type has
    // one, else among the drafts when it is a draft; then in the documents pane of its type, selected.
    static INWorkbenchActionPtr selectActionForEntry(MOEntry *entry);

private:
    QString m_title;
    QIcon m_image;
    QPointer<QObject> m_delegate;
};

Q_DECLARE_METATYPE(INWorkbenchActionPtr)

class INWorkbenchTargetSelectorAction : public INWorkbenchAction
{
public:
    explicit INWorkbenchTargetSelectorAction(std::function<void(INWorkbenchAction *)> call)
        : m_call(std::move(call))
    { }
    // Calls the target's method with this action; the workbench is not passed on.
    void performWithWorkbench(INWorkbench &workbench) override;

private:
    std::function<void(INWorkbenchAction *)> m_call;
};

class INWorkbenchBlockAction : public INWorkbenchAction
{
public:
    explicit INWorkbenchBlockAction(std::function<void(INWorkbench &)> block)
        : m_block(std::move(block))
    { }
    const std::function<void(INWorkbench &)> &block() const { return m_block; }
    void setBlock(std::function<void(INWorkbench &)> block) { m_block = std::move(block); }
    // Calls the block with the workbench; without a block nothing happens.
    void performWithWorkbench(INWorkbench &workbench) override;

private:
    std::function<void(INWorkbench &)> m_block;
};

template<class T>
INWorkbenchActionPtr INWorkbenchAction::actionWithTarget(T *target, void (T::*method)(INWorkbenchAction *))
{
    return std::make_shared<INWorkbenchTargetSelectorAction>(
        [target, method](INWorkbenchAction *sender) { (target->*method)(sender); });
}
