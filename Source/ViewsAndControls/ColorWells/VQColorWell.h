// A colour well that opens a popover of fixed swatches instead of the colour dialog; the dialog stays one
// button ("More Colors...") away. The chosen colour is written to what the well is bound to, only when it
// differs from the value there. The clear colour means "no colour". Main thread only.
#pragma once

#include "ViewsAndControls/Controls/ControlBinding.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

class VQColorPickerView;
class VQPopover;

class VQColorWell : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged USER true)

public:
    static constexpr int kPaletteRows = 13;

    explicit VQColorWell(QWidget *parent = nullptr);
    ~VQColorWell() override;

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    // Binds "value" to the key path of the objects; an optional transformer between stored values and
    // colours (a hexadecimal string, an archived colour).
    void bindValue(QList<KeyValueCoding *> objects, const QString &keyPath, ControlBinding::Transformer transformer = {});
    ControlBinding &valueBinding() { return m_binding; }

    // The palette: the clear colour, 8 grays from white to black, then 13 hues (the last equal to the
    // first) each at 5 saturations and 4 brightnesses: 126 colours.
    static QList<QColor> colorsForPopover();

    // A click: shows the swatches above the well, or closes them when shown; nothing when disabled.
    void togglePopover();
    VQPopover *popover() const;
    VQColorPickerView *pickerView() const;
    // A swatch was chosen: take it, write it through the binding and close the popover.
    void setColorAndClose(const QColor &color);
    // "More Colors...": closes the popover and opens the colour dialog, whose colour is taken when chosen.
    void chooseColor();
    void setColorFromColorPanel(const QColor &color);

    QSize sizeHint() const override { return QSize(44, 23); }

signals:
    void colorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setupPopover();
    void showBoundValue();

    QColor m_color = Qt::white;
    QPointer<VQPopover> m_popover;
    QPointer<VQColorPickerView> m_picker;
    ControlBinding m_binding{QStringLiteral("value")};
};
