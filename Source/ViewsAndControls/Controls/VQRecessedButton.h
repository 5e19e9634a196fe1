// A button drawn recessed into its surroundings: a rounded, translucent white shape with a soft inner
// shadow and a light rim, brighter while the mouse is over it and darker while pressed; its title and
// icon sit inside with room around them. Main thread only.
#pragma once

#include <QPushButton>

class VQRecessedButton : public QPushButton
{
    Q_OBJECT

public:
    explicit VQRecessedButton(QWidget *parent = nullptr);
    explicit VQRecessedButton(const QString &text, QWidget *parent = nullptr);

    // The shape's fill: pressed, else with or without the mouse over the button.
    static QColor backgroundColor(bool highlighted, bool mouseInside);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
