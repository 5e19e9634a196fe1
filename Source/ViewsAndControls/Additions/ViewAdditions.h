// Small operations on widgets that windows laid out by hand need: which child is under a point, the
// stacking order of children, collapsing a child out of its parent's height, centring a child, and
// pictures of a widget (as vector drawing commands or as pixels), and one number formatter for the
// fields of a view. Main thread only.
#pragma once

#include <QImage>
#include <QPicture>
#include <QPoint>

#include <memory>

class INPriceFormatter;
class QWidget;

namespace ViewAdditions {

// The first child widget, back to front, whose geometry holds the point (in `view`'s coordinates);
// null when none does.
QWidget *subviewAtLocation(const QWidget *view, const QPoint &point);
// The child widgets of `view`, back to front.
QList<QWidget *> subviews(const QWidget *view);
// Puts `subview` (made a child of `view` when it is not one) at `index` in the back-to-front order.
void insertSubview(QWidget *view, QWidget *subview, int index);
// Moves a child to `index` of the order without it.
void moveSubview(QWidget *subview, int index);

// Hides (true) or shows the widget; unless a layout manages the parent, the parent's height shrinks or
// grows by the widget's height. Nothing when the widget is already in that state.
void setCollapsed(QWidget *view, bool collapsed);
void toggleCollapsed(QWidget *view);

// Centres the widget horizontally in its parent, keeping its y and size; nothing without a parent.
void centerHorizInSuperview(QWidget *view);

// Pops up the menu of a button (a push or tool button's menu) under it; false when it has none.
bool showMyMenu(QWidget *sender);

// Gives `formatter` to every line edit directly inside `view` whose binding formats numbers (an
// INPriceFormatter), which then shows its value through it: all amounts of a view in one currency.
// Fields deeper down, and fields without a number formatter, are left alone; null changes nothing.
void setEnclosingNumberFormatter(QWidget *view, const std::shared_ptr<const INPriceFormatter> &formatter);

// Lets the widget and its children lay out text that no script of it needs shaped (Latin, Greek,
// Cyrillic) without OpenType shaping: no ligatures, the font's kerning kept. For views that lay out every
// shown cell's text again on each paint, where shaping is most of the cost. For a view without a font of
// its own: the rest of its font is still inherited from the parent (a font given to it later replaces
// this one, unless made from the view's font).
void preferUnshapedText(QWidget *view);

// The widget drawn as painting commands, scalable without loss (the token images of menus).
QPicture pdfScreenshot(QWidget *view);
// The widget's pixels at the screen's resolution.
QImage focusedScreenshot(QWidget *view);

} // namespace ViewAdditions
