// A row of segments of which one is chosen (the switch between the panes of an inspector), that stays
// centred in its parent: after a segment's label or width changes it takes its new size and centres
// itself. Segments without a width set are as wide as their label. Main thread only.
#pragma once

#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

class VQCenteredSegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit VQCenteredSegmentedControl(QWidget *parent = nullptr);

    int segmentCount() const;
    void setSegmentCount(int count);
    QString label(int segment) const;
    void setLabel(const QString &label, int segment);
    // 0 leaves the segment as wide as its label.
    void setWidth(int width, int segment);

    int selectedSegment() const;
    void setSelectedSegment(int segment);

signals:
    void segmentSelected(int segment);

private:
    QToolButton *segment(int index) const;
    void fitAndCentre();

    QHBoxLayout *m_layout;
    QButtonGroup *m_group;
};
