/*
 * Sizes a line edit to its content, recalculated on every text change and at the end of editing.
 * The width comes from the text, else the placeholder text, else a per-character estimate of a
 * child binder's null placeholder. A margin is added, and the width never drops below the minimum.
 * Inside a layout the width is fixed; elsewhere the geometry is changed directly.
 */
#include "ViewsAndControls/Controls/VQResizableTextField.h"

#include "ViewsAndControls/Bindings/Binder.h"

#include <QLayout>
#include <QStyle>

VQResizableTextField::VQResizableTextField(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &VQResizableTextField::adjustFrameSize);
    connect(this, &QLineEdit::editingFinished, this, &VQResizableTextField::adjustFrameSize);
}

QString VQResizableTextField::placeholderStringFromBinding() const
{
    // The first direct Binder child with a non-empty null placeholder supplies the string.
    for (const Binder *binder : findChildren<Binder *>(Qt::FindDirectChildrenOnly)) {
        if (!binder->nullPlaceholder().isEmpty())
            return binder->nullPlaceholder();
    }
    return {};
}

int VQResizableTextField::contentWidth() const
{
    int width = 0;
    if (!text().isEmpty())
        width = fontMetrics().horizontalAdvance(text());
    else if (!placeholderText().isEmpty())
        width = fontMetrics().horizontalAdvance(placeholderText());
    if (width == 0)
        width = kNullPlaceholderCharacterWidth * int(placeholderStringFromBinding().size());
    return width;
}

QSize VQResizableTextField::sizeHint() const
{
    return QSize(std::max(kMinimumWidth, contentWidth() + kMargin), QLineEdit::sizeHint().height());
}

void VQResizableTextField::adjustFrameSize()
{
    const int width = sizeHint().width();
    QWidget *parent = parentWidget();
    if (parent && parent->layout() && parent->layout()->indexOf(this) >= 0) {
        setFixedWidth(width);
        return;
    }
    // The edge the alignment names stays where it is; the shift is the change of the width itself, so
    // that a field held at its minimum width keeps its right edge too.
    QRect frame = geometry();
    const int shift = frame.width() - width;
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    // For example, a right-aligned field going from width 120 to 100 has a shift of 20, so its
    // left edge moves right by 20 and the right edge stays put. A centred field moves by 10.
    if (horizontal & Qt::AlignRight)
        frame.moveLeft(frame.x() + shift);
    else if (horizontal & Qt::AlignHCenter)
        frame.moveLeft(frame.x() + shift / 2);
    frame.setWidth(width);
    setGeometry(frame);
}
