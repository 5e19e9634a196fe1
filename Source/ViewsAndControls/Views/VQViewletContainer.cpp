/*
 * Stacks viewlets top to bottom with no gaps, skipping hidden ones, and sizes itself to their
 * total height. Viewlets are held through QPointer, so destroyed ones drop out of every list and
 * sum. Viewlets call back in: adjustViewlet when one expands or collapses, and repositionViewlets
 * when one is hidden or shown.
 */
#include "ViewsAndControls/Views/VQViewletContainer.h"

#include "ViewsAndControls/Views/VQViewlet.h"


VQViewletContainer::VQViewletContainer(QWidget *parent)
    : QWidget(parent)
{ }

VQViewlet *VQViewletContainer::addView(QWidget *view, const QString &label)
{
    auto *viewlet = new VQViewlet(view, label, this);
    if (m_adjustsViewletWidths)
        viewlet->resize(width(), viewlet->height());
    // The viewlet is placed before it is appended, so the total counts only the viewlets already
    // there.
    viewlet->move(0, calculateTotalHeight());
    m_viewlets.append(viewlet);
    resizeContainer();
    return viewlet;
}

QList<VQViewlet *> VQViewletContainer::viewlets() const
{
    QList<VQViewlet *> alive;
    for (const QPointer<VQViewlet> &viewlet : m_viewlets) {
        if (viewlet)
            alive.append(viewlet);
    }
    return alive;
}

int VQViewletContainer::calculateTotalHeight() const
{
    int total = 0;
    for (const VQViewlet *viewlet : viewlets()) {
        if (!viewlet->isHidden())
            total += viewlet->height();
    }
    return total;
}

void VQViewletContainer::repositionViewlets()
{
    int y = 0;
    for (VQViewlet *viewlet : viewlets()) {
        if (viewlet->isHidden())
            continue;
        viewlet->move(viewlet->x(), y);
        y += viewlet->height();
    }
    resizeContainer();
}

void VQViewletContainer::adjustViewlet(VQViewlet *viewlet, int delta)
{
    const QList<VQViewlet *> all = viewlets();
    const qsizetype index = all.indexOf(viewlet);
    if (index < 0)
        return;
    viewlet->resize(viewlet->width(), viewlet->height() + delta);
    // Later viewlets shift by the same delta: collapsing a 120-high first viewlet by 100 moves one
    // at y 120 up to y 20.
    for (qsizetype i = index + 1; i < all.size(); ++i)
        all.at(i)->move(all.at(i)->x(), all.at(i)->y() + delta);
    resizeContainer();
}

void VQViewletContainer::resizeContainer()
{
    const int total = calculateTotalHeight();
    // Layouts and scroll areas read the height from the minimum size.
    setMinimumHeight(total);
    resize(width(), total);
    updateGeometry();
    update();
}

QSize VQViewletContainer::sizeHint() const
{
    int width = 0;
    for (const VQViewlet *viewlet : viewlets())
        width = std::max(width, viewlet->content() ? viewlet->content()->sizeHint().width() : 0);
    return QSize(width, calculateTotalHeight());
}

void VQViewletContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Viewlet widths follow the container only when m_adjustsViewletWidths is set; otherwise they
    // keep their own widths.
    if (!m_adjustsViewletWidths)
        return;
    for (VQViewlet *viewlet : viewlets())
        viewlet->resize(width(), viewlet->height());
}
