/*
 * Paints a ruled-paper background into the text edit's viewport, then lets QTextEdit draw the text
 * on top. Each paint fills a vertical yellow gradient, then draws the image faded at imageRect
 * when there is one. It then draws the rules at ruleOffsets, unless an image is shown and
 * drawsLinesAndImage is off. ruleOffsets follows the laid-out lines through the scroll offset, so
 * the rules move with the text while the gradient and image stay fixed.
 */
#include "ViewsAndControls/Controls/VQLinedTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr qreal kRuleWidth = 0.5;
constexpr qreal kImageOpacity = 0.25;
constexpr qreal kDefaultLineHeight = 14;

} // namespace

VQLinedTextView::VQLinedTextView(QWidget *parent)
    : QTextEdit(parent)
{
    // The paper is drawn behind the text; the viewport itself stays transparent.
    viewport()->setAutoFillBackground(false);
    QFont font = this->font();
    font.setPointSize(12);
    setCurrentFont(font);
    document()->setDefaultFont(font);
}

QColor VQLinedTextView::defaultLineColor()
{
    return QColor::fromRgbF(0.247059f, 0.717647f, 0.956863f, 0.5f);
}

void VQLinedTextView::setLineColor(const QColor &color)
{
    m_lineColor = color;
    viewport()->update();
}

void VQLinedTextView::setImage(const QImage &image)
{
    m_image = image;
    viewport()->update();
}

void VQLinedTextView::setDrawsLinesAndImage(bool draws)
{
    m_drawsLinesAndImage = draws;
    viewport()->update();
}

void VQLinedTextView::scrollContentsBy(int dx, int dy)
{
    QTextEdit::scrollContentsBy(dx, dy);
    // The rules move with the text, the picture does not: the whole area is drawn again.
    viewport()->update();
}

QRectF VQLinedTextView::imageRect() const
{
    // An image of zero width or height has no rectangle, so it is not drawn and the rules show
    // instead.
    if (m_image.isNull() || m_image.height() == 0 || m_image.width() == 0)
        return {};
    const QRectF area = viewport()->rect();
    // The height is fitted first and the width scaled by the aspect ratio; if that is too wide,
    // the width is fitted instead. For example, a 200x100 image in a 300x200 area gives 400x200,
    // which is too wide, so the size becomes 300x150, placed at y 25.
    QSizeF size(qreal(m_image.width()) / m_image.height() * area.height(), area.height());
    if (size.width() > area.width())
        size = QSizeF(area.width(), qreal(m_image.height()) / m_image.width() * area.width());
    return QRectF(QPointF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2), size);
}

QList<qreal> VQLinedTextView::ruleOffsets() const
{
    const QRectF area = viewport()->rect();
    const qreal scroll = verticalScrollBar()->value();
    QList<qreal> offsets;
    qreal lastBottom = -1;
    qreal lastHeight = 0;
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = layout->blockBoundingRect(block);
        const QTextLayout *lines = block.layout();
        for (int i = 0; lines && i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            // This is the line's bottom in viewport coordinates: the block's document position
            // plus the line's offset within it, minus the scroll.
            const qreal bottom = blockRect.top() + line.rect().bottom() - scroll;
            lastBottom = bottom;
            lastHeight = line.height();
            // Only bottoms inside the visible area become rules. Flooring and adding half a pixel
            // puts each thin rule on a pixel's centre.
            if (bottom >= area.top() && bottom <= area.bottom())
                offsets.append(std::floor(bottom) + 0.5);
        }
    }
    // Below the text the rules go on to the bottom, a line's height apart.
    const QFontMetricsF metrics(currentCharFormat().font());
    // The spacing below the text is the last line's height. With no laid-out line it is the font's
    // height, or 14 if that is zero.
    const qreal spacing = lastHeight > 0 ? lastHeight : (metrics.height() > 0 ? metrics.height() : kDefaultLineHeight);
    qreal y = lastHeight > 0 ? lastBottom + spacing : area.top() + spacing;
    // When the last line ends above the view, whole spacings are added so the rules stay in step
    // with those above. For example, y -25 with spacing 10 moves by 3 steps to 5.
    if (y < area.top())
        y += spacing * std::ceil((area.top() - y) / spacing);
    for (; y <= area.bottom(); y += spacing)
        offsets.append(std::floor(y) + 0.5);
    return offsets;
}

void VQLinedTextView::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        const QRectF area = viewport()->rect();
        QLinearGradient paper(area.topLeft(), area.bottomLeft());
        paper.setColorAt(0, QColor::fromRgbF(0.996f, 0.973f, 0.741f));
        paper.setColorAt(1, QColor::fromRgbF(0.99f, 0.95f, 0.52f));
        painter.fillRect(area, paper);
        const bool hasImage = !imageRect().isEmpty();
        if (hasImage) {
            painter.setOpacity(kImageOpacity);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(imageRect(), m_image);
            painter.setOpacity(1);
        }
        if (!hasImage || m_drawsLinesAndImage) {
            painter.setPen(QPen(m_lineColor, kRuleWidth));
            for (const qreal y : ruleOffsets())
                painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        }
    }
    // The painter's scope has closed by this point, so the text is painted over the background.
    QTextEdit::paintEvent(event);
}
