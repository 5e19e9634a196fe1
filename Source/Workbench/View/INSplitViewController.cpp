/*
 * Keeps the divider of a two-pane QSplitter within per-pane size limits, where 0 means no limit.
 * setSplitView applies stretch factors and collapsibility through applyLimits, and each drag of
 * the first handle re-clamps the divider. clampDivider turns the limits into a lowest and highest
 * first-pane size through the constrain functions. The two toggles hide or collapse the
 * collapsible pane and bring it back at lastCollapsableViewWidth, capped at the two panes' total.
 */
#include "Workbench/View/INSplitViewController.h"

#include <QSplitter>
#include <QWidget>

#include <algorithm>

INSplitViewController::INSplitViewController(QObject *parent)
    : QObject(parent)
{
}

// The highest first-pane size is what leaves the second pane its minimum, lowered to a nonzero
// maxCoordinate. Example: size 1000 and minCoordinate2 320 give 680; adding maxCoordinate 500
// gives 500.
double INSplitViewController::constrainMaxCoordinate(double size, double maxCoordinate, double minCoordinate2)
{
    // A limit of 0 is none: a pane without a largest size never pins the divider to the edge.
    const double bySecond = size - minCoordinate2;
    return maxCoordinate > 0 ? std::min(bySecond, maxCoordinate) : bySecond;
}

// The lowest first-pane size is the first pane's minimum, raised when a nonzero maxCoordinate2
// makes the first pane take the rest. Example: size 1000, maxCoordinate2 600 and minCoordinate 260
// give max(400, 260) = 400.
double INSplitViewController::constrainMinCoordinate(double size, double minCoordinate, double maxCoordinate2)
{
    const double bySecond = maxCoordinate2 > 0 ? size - maxCoordinate2 : 0;
    return std::max(bySecond, minCoordinate);
}

double INSplitViewController::constrainMaxCoordinate(double size) const
{
    return constrainMaxCoordinate(size, maxCoordinate, minCoordinate2);
}

double INSplitViewController::constrainMinCoordinate(double size) const
{
    return constrainMinCoordinate(size, minCoordinate, maxCoordinate2);
}

bool INSplitViewController::canCollapseSubview(int index) const
{
    return (index == 0 && minCoordinate != 0) || (index == 1 && minCoordinate2 != 0);
}

bool INSplitViewController::shouldAdjustSizeOfSubview(int index, int count) const
{
    // With adjustsSecondPanel false and two panes, only index 1 stretches, so the second pane
    // absorbs window resizes while the first keeps its size.
    const bool last = index == count - 1;
    return adjustsSecondPanel ? !last : last;
}

void INSplitViewController::setSplitView(QSplitter *splitView)
{
    // The old splitter's connections are dropped so its drags no longer clamp through this
    // controller.
    if (m_splitView)
        disconnect(m_splitView, nullptr, this, nullptr);
    m_splitView = splitView;
    if (!splitView)
        return;
    connect(splitView, &QSplitter::splitterMoved, this, [this](int, int index) {
        // Handle 1 is the divider between panes 0 and 1, because a QSplitter never shows handle 0.
        if (index == 1)
            clampDivider();
    });
    applyLimits();
}

void INSplitViewController::applyLimits()
{
    if (!m_splitView)
        return;
    const int count = m_splitView->count();
    for (int index = 0; index < count; ++index) {
        m_splitView->setStretchFactor(index, shouldAdjustSizeOfSubview(index, count) ? 1 : 0);
        m_splitView->setCollapsible(index, canCollapseSubview(index));
    }
    clampDivider();
}

int INSplitViewController::paneSize(QWidget *pane) const
{
    return m_splitView->orientation() == Qt::Horizontal ? pane->width() : pane->height();
}

void INSplitViewController::clampDivider()
{
    if (!m_splitView || m_splitView->count() < 2)
        return;
    QList<int> sizes = m_splitView->sizes();
    const int total = sizes.at(0) + sizes.at(1);
    if (total <= 0 || sizes.at(0) == 0 || sizes.at(1) == 0) // hidden or collapsed panes keep their state
        return;
    // The constraints work on the whole span, handle included. Example: panes of 700 and 295 with
    // a 5-pixel handle give size 1000; with minimums 260 and 320 the first pane is clamped into
    // 260…680, so 700 becomes 680.
    const double size = total + m_splitView->handleWidth();
    const double highest = constrainMaxCoordinate(size);
    const double lowest = constrainMinCoordinate(size);
    // The lower bound is capped by the upper one so std::clamp always gets an ordered range; when
    // the limits cross in a small window, the upper bound wins.
    const int position = int(std::clamp(double(sizes.at(0)), std::min(lowest, highest), highest));
    if (position == sizes.at(0))
        return;
    sizes[0] = position;
    sizes[1] = total - position;
    m_splitView->setSizes(sizes);
}

void INSplitViewController::toggleCollapsibleView()
{
    if (!m_splitView || !m_collapsibleView)
        return;
    const int index = m_splitView->indexOf(m_collapsibleView);
    if (m_collapsibleView->isHidden()) {
        m_collapsibleView->show();
        QList<int> sizes = m_splitView->sizes();
        // Without a remembered size or a pane index, the splitter's own layout after show()
        // stands. Otherwise the pane gets its old size, at most the two panes' total, and the
        // other pane gets the rest.
        if (index >= 0 && lastCollapsableViewWidth > 0 && sizes.size() > 1) {
            const int other = index == 0 ? 1 : 0;
            const int total = sizes.at(index) + sizes.at(other);
            sizes[index] = int(std::min<double>(lastCollapsableViewWidth, total));
            sizes[other] = total - sizes[index];
            m_splitView->setSizes(sizes);
        }
    } else {
        lastCollapsableViewWidth = paneSize(m_collapsibleView);
        m_collapsibleView->hide();
    }
}

void INSplitViewController::toggleCollapsibleViewThroughDivider()
{
    if (!m_splitView || !m_collapsibleView || m_splitView->count() < 2)
        return;
    const int index = m_splitView->indexOf(m_collapsibleView);
    if (index < 0)
        return;
    QList<int> sizes = m_splitView->sizes();
    const int other = index == 0 ? 1 : 0;
    const int total = sizes.at(0) + sizes.at(1);
    // A size of 0 counts as collapsed. Example: with 300 remembered and a total of 900, the panes
    // reopen as 300 and 600.
    if (sizes.at(index) == 0) {
        sizes[index] = int(std::min<double>(lastCollapsableViewWidth, total));
    } else {
        lastCollapsableViewWidth = sizes.at(index);
        sizes[index] = 0;
    }
    sizes[other] = total - sizes[index];
    m_splitView->setSizes(sizes);
}

void INSplitViewController::setInitialPosition(double position)
{
    if (!m_splitView || m_splitView->count() < 2)
        return;
    QList<int> sizes = m_splitView->sizes();
    int total = sizes.at(0) + sizes.at(1);
    // Before layout the sizes can be 0, so a total of twice the position is assumed and both panes
    // start equal.
    if (total <= 0)
        total = int(position) * 2;
    sizes[0] = int(position);
    sizes[1] = std::max(0, total - sizes[0]);
    m_splitView->setSizes(sizes);
    clampDivider();
}
