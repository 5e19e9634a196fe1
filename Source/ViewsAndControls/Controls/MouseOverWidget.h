// A view whose controls show only while the mouse is over it: a list cell's buttons, a row's actions.
// The children that reveal themselves carry the dynamic property "tag" = 1 (set in Designer).
// Main thread only.
#pragma once

#include <QWidget>

class MouseOverWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRevealTag = 1;

    explicit MouseOverWidget(QWidget *parent = nullptr);

    bool isMouseInside() const { return m_mouseInside; }
    // Shows (inside) or hides the tagged children; setting the same state again does nothing.
    void setMouseInside(bool inside);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    void updateTaggedChildren();

    bool m_mouseInside = false;
};
