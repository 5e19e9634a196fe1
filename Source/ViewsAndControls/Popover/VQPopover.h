// The application's popover: a frameless window anchored to a rectangle of a view (a button, a table
// row) that holds one content widget and follows its size. Transient popovers (pickers) are Qt::Popup
// windows that close on any click outside; semi-transient ones (forms) are tool windows that stay while
// a picker of their own is open and close on a click elsewhere in the application or on Escape. Before
// it closes, the popover commits the edit in progress and stays open while a field does not validate;
// it reports each close once (closed(), then the on-close function). Main thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class VQPopover : public QWidget
{
    Q_OBJECT

public:
    enum class Behavior { Transient = 1, SemiTransient = 2 };
    // The side of the anchor rectangle the popover opens on; y grows downwards, so MaxY is below.
    enum class Edge { MinX = 0, MinY = 1, MaxX = 2, MaxY = 3 };

    // Semi-transient, like the forms of the workbench.
    explicit VQPopover(QWidget *parent = nullptr);
    ~VQPopover() override;

    Behavior behavior() const { return m_behavior; }
    void setBehavior(Behavior behavior);

    // The popover takes the widget (it becomes its child) and takes its size.
    void setContentWidget(QWidget *content);
    QWidget *contentWidget() const { return m_content; }

    // Asked before closing: false keeps the popover open. The default commits the popover's bound
    // fields (EditorCommit) and the focused editor, refusing while one cannot be read or a field's text
    // is not acceptable to its validator.
    void setShouldCloseHandler(std::function<bool()> shouldClose) { m_shouldClose = std::move(shouldClose); }

    // Shows the popover next to `rect` (in `view`'s coordinates) on the preferred edge, flipping to the
    // opposite edge when the screen has no room. `onClose` runs once after this showing closes.
    void showRelativeToRect(const QRect &rect, QWidget *view, Edge preferredEdge, std::function<void()> onClose = {});
    // The action of interface buttons: below the sender's bounds.
    void showRelativeToSender(QWidget *sender) { showRelativeToRect(sender->rect(), sender, Edge::MaxY); }

    bool isShown() const { return m_shown; }
    // Asks to close (as a click outside does): false when the edit in progress does not validate.
    bool performClose();

signals:
    void didShow();
    // Once per showing, after the popover has closed.
    void didClose();

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool shouldClose();
    void place();
    bool isOwnWindow(const QWidget *window) const;

    Behavior m_behavior = Behavior::SemiTransient;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_anchorView;
    QRect m_anchorRect;
    Edge m_edge = Edge::MaxY;
    std::function<void()> m_onClose;
    std::function<bool()> m_shouldClose;
    bool m_shown = false;
    bool m_closing = false;
};
