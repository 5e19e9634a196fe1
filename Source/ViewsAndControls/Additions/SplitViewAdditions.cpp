/*
 * Reads the first divider's position from where the pane after it starts, and sets it by resizing
 * the first two panes. The resize happens either at once or in steps, each value of a
 * QVariantAnimation driving the same resize.
 */
#include "ViewsAndControls/Additions/SplitViewAdditions.h"

#include <QPointer>
#include <QSplitter>
#include <QVariantAnimation>

namespace SplitViewAdditions {

int positionOfDivider(const QSplitter *splitter, int index)
{
    const QWidget *next = splitter->widget(index + 1);
    if (!next)
        return -1;
    return splitter->orientation() == Qt::Horizontal ? next->x() : next->y();
}

int splitPosition(const QSplitter *splitter)
{
    return positionOfDivider(splitter, 0);
}

namespace {

void moveFirstDivider(QSplitter *splitter, int position)
{
    // QSplitter::moveSplitter is protected; setting the sizes of the first two panes does the same.
    QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2)
        return;
    // Only the first two panes change and their sum is kept, so later panes stay put; e.g. sizes
    // 200 and 300 with position 600 give total 500, then 500 and 0.
    const int total = sizes.at(0) + sizes.at(1);
    sizes[0] = std::clamp(position, 0, total);
    sizes[1] = total - sizes[0];
    splitter->setSizes(sizes);
}

} // namespace

void setSplitPosition(QSplitter *splitter, int position, bool animated)
{
    if (!animated) {
        moveFirstDivider(splitter, position);
        return;
    }
    // One animation per splitter: a new target replaces the running one.
    for (QVariantAnimation *running : splitter->findChildren<QVariantAnimation *>(QStringLiteral("splitPosition")))
        running->stop();
    auto *animation = new QVariantAnimation(splitter);
    animation->setObjectName(QStringLiteral("splitPosition"));
    animation->setDuration(kAnimationMilliseconds);
    // Animates the first pane's size from its current value to `position`.
    animation->setStartValue(splitter->sizes().value(0));
    animation->setEndValue(position);
    QPointer<QSplitter> target(splitter);
    QObject::connect(animation, &QVariantAnimation::valueChanged, splitter, [target](const QVariant &value) {
        if (target)
            moveFirstDivider(target, value.toInt());
    });
    // DeleteWhenStopped frees the animation when it finishes or when a newer call stops it.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace SplitViewAdditions
