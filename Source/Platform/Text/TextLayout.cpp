#include "Platform/Text/TextLayout.h"

#include "Platform/Text/PointDevice.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>

namespace {

void layOut(QTextDocument &document, const AttributedString &text, double maxWidth)
{
    document.documentLayout()->setPaintDevice(PointDevice::device());
    text.writeTo(document);
    document.setTextWidth(std::clamp(maxWidth, 0.0, TextLayout::kContainerHeight));
}

QSizeF usedSizeOf(QTextDocument &document, double maxWidth)
{
    const double width = std::min(document.idealWidth(), std::max(0.0, maxWidth));
    return {width, document.documentLayout()->documentSize().height()};
}

} // namespace

QSizeF TextLayout::usedSize(const AttributedString &text, double maxWidth)
{
    if (text.isEmpty())
        return {0, 0};
    QTextDocument document;
    layOut(document, text, maxWidth);
    return usedSizeOf(document, maxWidth);
}

QRectF TextLayout::textBounds(const AttributedString &text, const QRectF &bounds, double maxWidth, QPainter *painter)
{
    if (text.isEmpty())
        return {bounds.x(), bounds.y() + bounds.height() / 2, 0, 0};
    QTextDocument document;
    layOut(document, text, maxWidth);
    const QSizeF used = usedSizeOf(document, maxWidth);
    const QRectF result(bounds.x(), bounds.y() + (bounds.height() - used.height()) / 2, used.width(), used.height());
    if (painter) {
        painter->save();
        painter->translate(result.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }
    return result;
}
