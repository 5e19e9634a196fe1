#include "LayoutDesigner/Canvas/ILCanvasTextDrawer.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

namespace {

// Glyphs may reach a little past their lines (italics, accents): a text this close to the visible area
// is drawn.
constexpr double kGlyphOverhang = 12;

} // namespace

ILCanvasTextDrawer::ILCanvasTextDrawer()
    : m_renderer(nullptr)
    , m_tokenLayouts([this](QTextDocument &document) { showTokens(document); })
{ }

ILCanvasTextDrawer::~ILCanvasTextDrawer() = default;

void ILCanvasTextDrawer::showTokens(QTextDocument &document)
{
    document.documentLayout()->registerHandler(PlaceholderTokenRenderer::kObjectType, &m_renderer);
    PlaceholderTokenRenderer::showTokens(document, 0, document.characterCount());
}

std::unique_ptr<QTextDocument> ILCanvasTextDrawer::layOut(const AttributedString &text, double width)
{
    return TextLayout::newDocument(text, width, [this](QTextDocument &document) { showTokens(document); });
}

void ILCanvasTextDrawer::draw(const AttributedString &text, const QRectF &interior, QPainter &painter, const QRectF &visible)
{
    // Only placeholders become tokens, and each sits on an attachment character: a text without one is
    // laid out as it prints.
    const bool mayHoldTokens = text.string().contains(QChar(AttributedString::kAttachmentCharacter));
    const TextLayout::ReuseScope keep(mayHoldTokens ? m_tokenLayouts : m_printedLayouts);
    const QRectF lines = TextLayout::linesBounds(text, interior, interior.width())
                             .adjusted(-kGlyphOverhang, -kGlyphOverhang, kGlyphOverhang, kGlyphOverhang);
    if (!painter.transform().mapRect(lines).intersects(visible))
        return;
    TextLayout::textBounds(text, interior, interior.width(), &painter);
}
