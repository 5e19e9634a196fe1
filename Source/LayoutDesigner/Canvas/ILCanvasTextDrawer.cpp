#include "LayoutDesigner/Canvas/ILCanvasTextDrawer.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace {

// Glyphs may reach a little past their lines (italics, accents): a text this close to the visible area
// is drawn.
constexpr double kGlyphOverhang = 12;
// Token widths closer than this are not told apart when tokens are fitted.
constexpr double kFittingPrecision = 0.5;

// The placeholders of one paragraph, each a run of token characters of one format.
struct Token
{
    int position;
    int length;
    QTextCharFormat format;
    double naturalWidth;
    double leastWidth; // the padding and an ellipsis
};

struct Extent
{
    int lines;
    double widestLine;
};

Extent extentOf(const QTextDocument &document, const QTextBlock &block)
{
    // Asking for the paragraph's rectangle lays it out.
    document.documentLayout()->blockBoundingRect(block);
    const QTextLayout *layout = block.layout();
    Extent extent { layout->lineCount(), 0 };
    for (int i = 0; i < layout->lineCount(); ++i)
        extent.widestLine = std::max(extent.widestLine, layout->lineAt(i).naturalTextWidth());
    return extent;
}

// Gives every token at most `limit`, and at least its least width; no limit when `limit` is negative.
void limitTokens(QTextDocument &document, const std::vector<Token> &tokens, double limit)
{
    QTextCursor cursor(&document);
    for (const Token &token : tokens) {
        QTextCharFormat format = token.format;
        if (limit < 0)
            format.clearProperty(PlaceholderTokenRenderer::kWidthLimitProperty);
        else
            format.setProperty(PlaceholderTokenRenderer::kWidthLimitProperty, std::max(limit, token.leastWidth));
        cursor.setPosition(token.position);
        cursor.setPosition(token.position + token.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
}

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
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        fitTokens(document, block);
}

void ILCanvasTextDrawer::fitTokens(QTextDocument &document, const QTextBlock &block)
{
    std::vector<Token> tokens;
    double widestToken = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (format.objectType() != PlaceholderTokenRenderer::kObjectType)
            continue;
        const double natural = m_renderer.naturalWidth(&document, format);
        const QFontMetricsF metrics(format.font(), document.documentLayout()->paintDevice());
        tokens.push_back({ fragment.position(), fragment.length(), format, natural,
                           2 * PlaceholderTokenRenderer::kPadding + metrics.horizontalAdvance(QChar(0x2026)) });
        widestToken = std::max(widestToken, natural);
    }
    if (tokens.empty())
        return;
    // A value may be short: the paragraph must take no more lines, nor reach further, with its
    // placeholders shown than it does with each token as narrow as it can be.
    limitTokens(document, tokens, 0);
    const Extent least = extentOf(document, block);
    const double reach = std::max(document.textWidth(), least.widestLine);
    const auto fits = [&](const Extent &extent) {
        return extent.lines <= least.lines && extent.widestLine <= reach + kFittingPrecision;
    };
    limitTokens(document, tokens, -1);
    if (fits(extentOf(document, block)))
        return;
    // The widest limit that fits; a limit narrower than a title elides it.
    double narrow = 0;
    double wide = widestToken;
    while (wide - narrow > kFittingPrecision) {
        const double middle = (narrow + wide) / 2;
        limitTokens(document, tokens, middle);
        (fits(extentOf(document, block)) ? narrow : wide) = middle;
    }
    limitTokens(document, tokens, narrow);
}

std::unique_ptr<QTextDocument> ILCanvasTextDrawer::layOut(const AttributedString &text, double width)
{
    return TextLayout::newDocument(text, width, [this](QTextDocument &document) { showTokens(document); });
}

std::shared_ptr<ILPlaceholder> ILCanvasTextDrawer::placeholderAt(const AttributedString &text, const QRectF &interior,
                                                                 const QPointF &point)
{
    if (!text.string().contains(QChar(AttributedString::kAttachmentCharacter)))
        return nullptr;
    const std::unique_ptr<QTextDocument> document = layOut(text, interior.width());
    // Placed as draw() places it: centred vertically in the interior.
    const double height = document->documentLayout()->documentSize().height();
    const QPointF inText = point - QPointF(interior.left(), interior.top() + (interior.height() - height) / 2);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = document->documentLayout()->blockBoundingRect(block);
        if (!blockRect.contains(inText))
            continue;
        const QTextLayout *layout = block.layout();
        const QPointF inBlock = inText - blockRect.topLeft();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (inBlock.y() < line.y() || inBlock.y() >= line.y() + line.height())
                continue;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (fragment.charFormat().objectType() != PlaceholderTokenRenderer::kObjectType)
                    continue;
                for (int at = fragment.position(); at < fragment.position() + fragment.length(); ++at) {
                    const int inLayout = at - block.position();
                    if (inLayout < line.textStart() || inLayout >= line.textStart() + line.textLength())
                        continue;
                    const double left = line.cursorToX(inLayout);
                    const double right = line.cursorToX(inLayout + 1);
                    if (inBlock.x() >= std::min(left, right) && inBlock.x() < std::max(left, right))
                        return PlaceholderTokenRenderer::placeholderForFormat(fragment.charFormat());
                }
            }
        }
    }
    return nullptr;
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
