/*
 * The application's popover window, built in three steps: flagsFor picks the window type from the
 * behavior, setContentWidget adopts one child and sizes the window around it, and
 * showRelativeToRect records the anchor, places the window and shows it. Closing runs through
 * close(): closeEvent consults shouldClose, and hideEvent reports the close. m_shown and m_closing
 * are shared by these handlers, so each showing is reported exactly once even if the on-close
 * function shows the popover again. For semi-transient popovers, an application-wide event filter
 * turns outside clicks into performClose.
 */
#include "ViewsAndControls/Popover/VQPopover.h"

#include "ViewsAndControls/Bindings/EditorCommit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

namespace {

// Room between the popover's edge and its content.
constexpr int kMargin = 6;

Qt::WindowFlags flagsFor(VQPopover::Behavior behavior)
{
    // Qt::Popup windows are closed by Qt on any click outside them. Qt::Tool windows are not,
    // which is why semi-transient popovers need the event filter instead. Frameless because
    // paintEvent draws the rounded frame itself.
    return (behavior == VQPopover::Behavior::Transient ? Qt::Popup : Qt::Tool) | Qt::FramelessWindowHint;
}

// A field whose text its validator refuses cannot be committed.
bool isAcceptable(QWidget *field)
{
    // Only line edits and spin boxes carry a validator check; any other widget counts as
    // acceptable.
    if (auto *lineEdit = qobject_cast<QLineEdit *>(field))
        return lineEdit->hasAcceptableInput();
    if (auto *spinBox = qobject_cast<QAbstractSpinBox *>(field))
        return spinBox->hasAcceptableInput();
    return true;
}

} // namespace

VQPopover::VQPopover(QWidget *parent)
    : QWidget(parent, flagsFor(Behavior::SemiTransient))
{
    // Lets showing the window activate it, as activateWindow in showRelativeToRect also requests.
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

VQPopover::~VQPopover()
{
    // Drops the application-wide filter in case the popover is destroyed while shown, since
    // hideEvent would otherwise be what removes it.
    qApp->removeEventFilter(this);
}

void VQPopover::setBehavior(Behavior behavior)
{
    if (m_behavior == behavior)
        return;
    m_behavior = behavior;
    const bool visible = isVisible();
    // setWindowFlags hides a visible widget, so visibility is read first and the window is shown
    // again afterwards.
    setWindowFlags(flagsFor(behavior));
    if (visible)
        show();
}

void VQPopover::setContentWidget(QWidget *content)
{
    if (m_content == content)
        return;
    if (m_content) {
        // The old content stops feeding resize events and is deleted later; passing null just
        // leaves the popover empty.
        m_content->removeEventFilter(this);
        m_content->deleteLater();
    }
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    content->move(kMargin, kMargin);
    // A content widget with a layout is first sized to its layout's needs.
    if (content->layout())
        content->adjustSize();
    // The filter makes the popover follow later resizes and layout requests of the content.
    content->installEventFilter(this);
    content->show();
    // The window is the content plus kMargin on every side, e.g. 200x150 content gives a 212x162
    // popover.
    resize(content->size() + QSize(2 * kMargin, 2 * kMargin));
}

void VQPopover::showRelativeToRect(const QRect &rect, QWidget *view, Edge preferredEdge, std::function<void()> onClose)
{
    // Replaces the on-close function of any earlier showing.
    m_onClose = std::move(onClose);
    m_anchorView = view;
    m_anchorRect = rect;
    m_edge = preferredEdge;
    // Reparenting with the behavior's flags also makes isOwnWindow work for windows opened from
    // the content.
    if (!parentWidget() && view) {
        // Owned by the anchor's window, so that it goes with it.
        setParent(view->window(), flagsFor(m_behavior));
    }
    // Placed before show() so the window first appears at its final position.
    place();
    m_shown = true;
    if (m_behavior == Behavior::SemiTransient)
        qApp->installEventFilter(this);
    show();
    raise();
    activateWindow();
    emit didShow();
}

bool VQPopover::performClose()
{
    // Already closed counts as success.
    if (!m_shown)
        return true;
    close();
    // If closeEvent accepted, hideEvent has cleared m_shown, so this reports whether the close
    // actually happened.
    return !m_shown;
}

bool VQPopover::shouldClose()
{
    // A custom handler replaces the whole default check, including EditorCommit.
    if (m_shouldClose)
        return m_shouldClose();
    // Bound fields write their edits; one that cannot be read keeps the popover open.
    if (!EditorCommit::commitEditing(this))
        return false;
    QWidget *focus = focusWidget();
    if (!focus)
        return true;
    // Focus is put back on the refused field so the user can correct it.
    if (!isAcceptable(focus)) {
        focus->setFocus();
        return false;
    }
    // Taking the focus away ends editing, which writes the field's value.
    focus->clearFocus();
    return true;
}

void VQPopover::closeEvent(QCloseEvent *event)
{
    // Closes made by the popover itself, or while nothing is shown, skip the checks.
    if (m_closing || !m_shown) {
        event->accept();
        return;
    }
    if (!shouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

void VQPopover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // hideEvent is the single place a close is reported; m_closing stops re-entry while it runs.
    if (!m_shown || m_closing)
        return;
    m_closing = true;
    m_shown = false;
    qApp->removeEventFilter(this);
    emit didClose();
    // The function may show the popover again, which installs a new one.
    std::function<void()> onClose = std::exchange(m_onClose, {});
    // Cleared before the call so that a new showing started inside onClose can report its own
    // close.
    m_closing = false;
    if (onClose)
        onClose();
}

void VQPopover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Goes through performClose, so Escape also leaves the popover open while a field does not
        // validate.
        performClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VQPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Window));
    // The half-pixel inset puts the one-pixel border on pixel centres, so antialiasing does not
    // clip it at the window edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

bool VQPopover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content) {
        if (event->type() == QEvent::Resize) {
            // A content LayoutRequest calls adjustSize, which leads to this Resize, so layout
            // changes end up resizing and re-placing the popover.
            resize(m_content->size() + QSize(2 * kMargin, 2 * kMargin));
            if (m_shown)
                place();
        } else if (event->type() == QEvent::LayoutRequest && m_content->layout()) {
            m_content->adjustSize();
        }
        return false;
    }
    // Only presses whose receiver is itself a window are considered, and only when that window is
    // neither the popover nor one parented under it. The event is never consumed.
    if (m_shown && m_behavior == Behavior::SemiTransient && event->type() == QEvent::MouseButtonPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->isWindow() && !isOwnWindow(widget))
            performClose();
    }
    return false;
}

bool VQPopover::isOwnWindow(const QWidget *window) const
{
    // A picker opened from the popover is a window whose parent chain leads back to it.
    for (const QWidget *w = window; w; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    return false;
}

void VQPopover::place()
{
    if (!m_anchorView)
        return;
    // Converts the anchor to global coordinates, since the popover is a top-level window.
    const QRect anchor(m_anchorView->mapToGlobal(m_anchorRect.topLeft()), m_anchorRect.size());
    const QSize size = this->size();
    // For anchor (100,50 80x20) and popover 200x100 on MaxY, the result is x = 139 − 100 = 39 and
    // y = 69 + 1 = 70, centred just below the anchor.
    const auto origin = [&](Edge edge) {
        switch (edge) {
        case Edge::MinX:
            return QPoint(anchor.left() - size.width(), anchor.center().y() - size.height() / 2);
        case Edge::MaxX:
            return QPoint(anchor.right() + 1, anchor.center().y() - size.height() / 2);
        case Edge::MinY:
            return QPoint(anchor.center().x() - size.width() / 2, anchor.top() - size.height());
        case Edge::MaxY:
            break;
        }
        return QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1);
    };
    QPoint position = origin(m_edge);
    if (const QScreen *screen = m_anchorView->screen()) {
        const QRect available = screen->availableGeometry();
        if (!available.contains(QRect(position, size))) {
            // With MinX=0, MinY=1, MaxX=2, MaxY=3, adding 2 modulo 4 gives the opposite edge. The
            // flipped position is used only if it fits entirely on the screen.
            const Edge opposite = static_cast<Edge>((static_cast<int>(m_edge) + 2) % 4);
            const QPoint flipped = origin(opposite);
            if (available.contains(QRect(flipped, size)))
                position = flipped;
        }
        // The std::max keeps the clamp's upper bound from falling below its lower bound, so a
        // popover wider or taller than the screen sticks to the left or top edge.
        position.setX(std::clamp(position.x(), available.left(), std::max(available.left(), available.right() - size.width())));
        position.setY(std::clamp(position.y(), available.top(), std::max(available.top(), available.bottom() - size.height())));
    }
    move(position);
}
