/*
 * Keeps a row of checkable tool buttons, laid edge to edge in an exclusive button group, and
 * recentres the row in its parent after any change to count, label or width. Each button's id in
 * the group is its index, so segment(), selectedSegment() and the segmentSelected signal all use
 * indexes. A click emits segmentSelected with that id.
 */
#include "ViewsAndControls/Controls/VQCenteredSegmentedControl.h"

#include "ViewsAndControls/Additions/ViewAdditions.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

VQCenteredSegmentedControl::VQCenteredSegmentedControl(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_group(new QButtonGroup(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, &VQCenteredSegmentedControl::segmentSelected);
}

int VQCenteredSegmentedControl::segmentCount() const
{
    return int(m_group->buttons().size());
}

QToolButton *VQCenteredSegmentedControl::segment(int index) const
{
    return qobject_cast<QToolButton *>(m_group->button(index));
}

void VQCenteredSegmentedControl::setSegmentCount(int count)
{
    // Segments are removed from the end, so the ids of those kept still match their positions. For
    // example, going from 4 to 2 deletes id 3 and then id 2.
    while (segmentCount() > count)
        delete segment(segmentCount() - 1);
    while (segmentCount() < count) {
        auto *button = new QToolButton(this);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The id is the count before adding, which is the new button's index.
        m_group->addButton(button, segmentCount());
        m_layout->addWidget(button);
    }
    fitAndCentre();
}

QString VQCenteredSegmentedControl::label(int index) const
{
    const QToolButton *button = segment(index);
    return button ? button->text() : QString();
}

void VQCenteredSegmentedControl::setLabel(const QString &label, int index)
{
    if (QToolButton *button = segment(index)) {
        button->setText(label);
        fitAndCentre();
    }
}

void VQCenteredSegmentedControl::setWidth(int width, int index)
{
    if (QToolButton *button = segment(index)) {
        if (width > 0) {
            button->setFixedWidth(width);
        } else {
            button->setMinimumWidth(0);
            button->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        fitAndCentre();
    }
}

int VQCenteredSegmentedControl::selectedSegment() const
{
    // This is -1 while no segment is checked.
    return m_group->checkedId();
}

void VQCenteredSegmentedControl::setSelectedSegment(int index)
{
    if (QToolButton *button = segment(index))
        button->setChecked(true);
}

void VQCenteredSegmentedControl::fitAndCentre()
{
    adjustSize();
    ViewAdditions::centerHorizInSuperview(this);
}
