// A button that shows one colour label (its tag, 0 to 7) and is selected while checked: the buttons of
// the colour-label menu. Main thread only.
#pragma once

#include <QAbstractButton>

class VQColorLabelButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit VQColorLabelButton(int tag, QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    QSize sizeHint() const override { return QSize(20, 20); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_tag;
};
