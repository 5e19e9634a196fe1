#include "LayoutDesigner/Canvas/ILCanvasTextDrawer.h"

#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Platform/Text/PointDevice.h"
#include "Platform/Text/TextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>

namespace {

bool hasPlaceholders(const AttributedString &text)
{
    bool found = false;
    PlaceholderAttachments::enumeratePlaceholders(text, [&found](int, const std::shared_ptr<ILPlaceholder> &, bool &stop) {
        found = stop = true;
    });
    return found;
}

} // namespace

ILCanvasTextDrawer::ILCanvasTextDrawer()
    : m_renderer(nullptr)
{ }

ILCanvasTextDrawer::~ILCanvasTextDrawer() = default;

std::unique_ptr<QTextDocument> ILCanvasTextDrawer::layOut(const AttributedString &text, double width)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->documentLayout()->setPaintDevice(PointDevice::device());
    document->documentLayout()->registerHandler(PlaceholderTokenRenderer::kObjectType, &m_renderer);
    document->setTextWidth(std::clamp(width, 0.0, TextLayout::kContainerHeight));
    text.writeTo(*document, AttributedString::DocumentState::New);
    PlaceholderTokenRenderer::showTokens(*document, 0, document->characterCount());
    return document;
}

void ILCanvasTextDrawer::draw(const AttributedString &text, const QRectF &interior, QPainter &painter)
{
    if (!hasPlaceholders(text)) {
        TextLayout::textBounds(text, interior, interior.width(), &painter);
        return;
    }
    // Placed as the printed text is: at the left of the interior, its used height centred.
    const std::unique_ptr<QTextDocument> document = layOut(text, interior.width());
    const double height = document->documentLayout()->documentSize().height();
    const QTransform transform = painter.transform();
    painter.translate(interior.x(), interior.y() + (interior.height() - height) / 2);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    document->documentLayout()->draw(&painter, context);
    painter.setTransform(transform);
}
