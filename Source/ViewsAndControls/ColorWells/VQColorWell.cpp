/*
 * Shows one colour, the value of its binding, and lets the user pick another. The first click
 * builds a popover holding a VQColorPickerView over the fixed palette and a button that opens the
 * colour dialog. A choice from either the grid or the dialog goes through setColor and then
 * propagateValue on the binding. Changes in the bound objects come back through the binding's
 * changed handler into showBoundValue. The popover and picker are held through QPointer and the
 * popover is deleted with the well.
 */
#include "ViewsAndControls/ColorWells/VQColorWell.h"

#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/ColorWells/VQColorPickerView.h"
#include "ViewsAndControls/Popover/VQPopover.h"

#include <QColorDialog>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

VQColorWell::VQColorWell(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &VQColorWell::togglePopover);
    // When a bound value arrives that equals the colour already shown, setColor returns early and
    // colorChanged is not emitted again.
    m_binding.setChangedHandler([this] { showBoundValue(); });
}

VQColorWell::~VQColorWell()
{
    // The QPointer is null once the popover is gone, so in that case this delete does nothing.
    delete m_popover;
}

VQPopover *VQColorWell::popover() const
{
    return m_popover;
}

VQColorPickerView *VQColorWell::pickerView() const
{
    return m_picker;
}

void VQColorWell::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged(color);
}

void VQColorWell::bindValue(QList<KeyValueCoding *> objects, const QString &keyPath, ControlBinding::Transformer transformer)
{
    m_binding.bind(std::move(objects), keyPath, std::move(transformer));
    showBoundValue();
}

void VQColorWell::showBoundValue()
{
    const QVariant value = m_binding.value();
    // A bound value that cannot convert to a colour is shown as the clear colour, meaning "no
    // colour".
    setColor(value.canConvert<QColor>() ? value.value<QColor>() : QColor(Qt::transparent));
}

QList<QColor> VQColorWell::colorsForPopover()
{
    QList<QColor> colors;
    // Entry 0 is the clear colour. The grays go from value 1 − 0/7 (white) down to 1 − 7/7
    // (black).
    colors.append(QColor(Qt::transparent));
    constexpr int kGrays = 8;
    for (int i = 0; i < kGrays; ++i)
        colors.append(QColor::fromHsvF(0, 0, 1.0f - float(i) / (kGrays - 1)).toRgb());
    // 13 hues × (5 + 4) colours give 117 entries; with the clear colour and 8 grays that makes
    // 126. Hue 12 wraps to 12 % 12 = 0, red again.
    constexpr int kHues = 13; // 0 to 1 in twelfths; 1 is red again
    const float saturations[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    const float brightnesses[] = {0.8f, 0.6f, 0.4f, 0.2f};
    for (int i = 0; i < kHues; ++i) {
        const float hue = float(i % 12) / 12.0f;
        for (float saturation : saturations)
            colors.append(QColor::fromHsvF(hue, saturation, 1.0f).toRgb());
        for (float brightness : brightnesses)
            colors.append(QColor::fromHsvF(hue, 1.0f, brightness).toRgb());
    }
    return colors;
}

void VQColorWell::setupPopover()
{
    const QList<QColor> colors = colorsForPopover();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // 126 colours over 13 rows give 9 columns by integer division, so the grid shows 117 entries.
    // Row 0 is clear plus 8 grays and each later row is one hue; the 13th hue's 9 entries fall
    // past the grid and are not shown.
    auto *picker = new VQColorPickerView(colors, kPaletteRows, int(colors.size() / kPaletteRows), content);
    layout->addWidget(picker, 0, Qt::AlignHCenter);
    auto *more = new QPushButton(localizedAppString(QStringLiteral("More Colors...")), content);
    layout->addWidget(more, 0, Qt::AlignHCenter);
    connect(picker, &VQColorPickerView::colorChosen, this, &VQColorWell::setColorAndClose);
    connect(more, &QPushButton::clicked, this, &VQColorWell::chooseColor);
    m_picker = picker;

    m_popover = new VQPopover(this);
    m_popover->setBehavior(VQPopover::Behavior::SemiTransient);
    m_popover->setContentWidget(content);
}

void VQColorWell::togglePopover()
{
    if (!isEnabled())
        return;
    // The popover is built only on the first click of an enabled well.
    if (!m_popover)
        setupPopover();
    if (m_popover->isShown()) {
        m_popover->performClose();
        return;
    }
    m_popover->showRelativeToRect(rect(), this, VQPopover::Edge::MinY);
}

void VQColorWell::setColorAndClose(const QColor &color)
{
    setColor(color);
    // The colour is shown first and then written to the bound objects.
    m_binding.propagateValue(color);
    if (m_popover)
        m_popover->performClose();
}

void VQColorWell::chooseColor()
{
    if (m_popover)
        m_popover->performClose();
    // The dialog starts from white when the well is clear, since transparent means "no colour"
    // here. It deletes itself when closed, and colorSelected is emitted only when a colour is
    // accepted.
    auto *dialog = new QColorDialog(m_color.alpha() == 0 ? QColor(Qt::white) : m_color, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this, &VQColorWell::setColorFromColorPanel);
    dialog->open();
}

void VQColorWell::setColorFromColorPanel(const QColor &color)
{
    setColor(color);
    m_binding.propagateValue(color);
}

void VQColorWell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QRectF swatch = frame.adjusted(2, 2, -2, -2);
    if (!isEnabled()) {
        painter.fillRect(swatch, palette().color(QPalette::Disabled, QPalette::Button));
    } else if (m_color.alpha() == 0) {
        painter.fillRect(swatch, Qt::white);
        painter.save();
        // The clip keeps the round-capped diagonal inside the frame, matching the picker's
        // no-colour swatch.
        painter.setClipRect(frame);
        painter.setPen(QPen(Qt::red, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(frame.bottomLeft(), frame.topRight());
        painter.restore();
    } else {
        painter.fillRect(swatch, m_color);
    }
    // The outline uses the highlight colour while focused, Mid otherwise, and the disabled Mid
    // when disabled.
    const QColor outline = hasFocus() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid);
    painter.setPen(QPen(isEnabled() ? outline : palette().color(QPalette::Disabled, QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
}
