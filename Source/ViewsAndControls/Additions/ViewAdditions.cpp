/*
 * Helpers for widgets laid out by hand. Child lists come from the QObject children that are
 * widgets but not separate windows, and stacking order is set by raising each child in turn.
 * Collapsing hides a widget and adjusts its parent's height, while menus, pictures and formatters
 * are handled one widget at a time.
 */
#include "ViewsAndControls/Additions/ViewAdditions.h"

#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"

#include <QFont>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QPainter>
#include <QWidget>

namespace ViewAdditions {

QList<QWidget *> subviews(const QWidget *view)
{
    QList<QWidget *> widgets;
    for (QObject *child : view->children()) {
        // Children that are windows of their own are left out, as they do not stack inside the
        // view.
        if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
            widgets.append(static_cast<QWidget *>(child));
    }
    return widgets;
}

QWidget *subviewAtLocation(const QWidget *view, const QPoint &point)
{
    // The earliest child in subviews' order wins where children overlap.
    for (QWidget *child : subviews(view)) {
        if (child->geometry().contains(point))
            return child;
    }
    return nullptr;
}

namespace {

// Raises the widgets in order, so that the list becomes the back-to-front order.
void restack(const QList<QWidget *> &order)
{
    // Each raise puts the widget above those raised before it, so the last in the list ends
    // frontmost.
    for (QWidget *widget : order)
        widget->raise();
}

} // namespace

void insertSubview(QWidget *view, QWidget *subview, int index)
{
    // A widget given a new parent starts hidden, hence the show; one already a child keeps its
    // visibility.
    if (subview->parentWidget() != view) {
        subview->setParent(view);
        subview->show();
    }
    moveSubview(subview, index);
}

void moveSubview(QWidget *subview, int index)
{
    QWidget *view = subview->parentWidget();
    if (!view)
        return;
    QList<QWidget *> order = subviews(view);
    // The index counts places among the other children: with A, B, C and A moved to 1, removal
    // gives B, C and insertion gives B, A, C; indexes out of range clamp to the ends.
    order.removeOne(subview);
    order.insert(std::clamp<qsizetype>(index, 0, order.size()), subview);
    restack(order);
}

void setCollapsed(QWidget *view, bool collapsed)
{
    // isHidden rather than isVisible, so a child of a hidden parent still counts as shown.
    if (view->isHidden() == collapsed)
        return;
    view->setVisible(!collapsed);
    QWidget *parent = view->parentWidget();
    // A layout absorbs the change itself; without one the parent is resized by hand, e.g. hiding a
    // 40-pixel child of a 200-pixel parent leaves it 160 high.
    if (parent && !parent->layout()) {
        const int change = collapsed ? -view->height() : view->height();
        parent->resize(parent->width(), parent->height() + change);
    }
}

void toggleCollapsed(QWidget *view)
{
    setCollapsed(view, !view->isHidden());
}

void centerHorizInSuperview(QWidget *view)
{
    if (QWidget *parent = view->parentWidget())
        view->move((parent->width() - view->width()) / 2, view->y());
}

bool showMyMenu(QWidget *sender)
{
    QMenu *menu = nullptr;
    if (auto *push = qobject_cast<QPushButton *>(sender))
        menu = push->menu();
    else if (auto *tool = qobject_cast<QToolButton *>(sender))
        menu = tool->menu();
    if (!menu)
        return false;
    // Opens at the button's bottom-left corner, mapped to screen coordinates.
    menu->popup(sender->mapToGlobal(QPoint(0, sender->height())));
    return true;
}

QPicture pdfScreenshot(QWidget *view)
{
    QPicture picture;
    QPainter painter(&picture);
    view->render(&painter);
    // Painting ends before the picture is returned, so the recorded commands are complete.
    painter.end();
    return picture;
}

void preferUnshapedText(QWidget *view)
{
    // The strategy alone is the view's own: the rest of its font still follows its parent's.
    QFont strategy;
    strategy.setStyleStrategy(QFont::PreferNoShaping);
    view->setFont(strategy);
}

QImage focusedScreenshot(QWidget *view)
{
    return view->grab().toImage();
}

void setEnclosingNumberFormatter(QWidget *view, const std::shared_ptr<const INPriceFormatter> &formatter)
{
    if (!view || !formatter)
        return;
    for (QLineEdit *field : view->findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly)) {
        for (Binder *binder : field->findChildren<Binder *>(Qt::FindDirectChildrenOnly)) {
            // Only binders whose current formatter is an INPriceFormatter are switched; others
            // keep theirs.
            if (dynamic_cast<const INPriceFormatter *>(binder->formatter().get()))
                binder->setFormatter(formatter);
        }
    }
}

} // namespace ViewAdditions
