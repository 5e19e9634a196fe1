#include "ViewsAndControls/Placeholders/PlaceholderTokenRenderer.h"

#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Platform/Text/AttributedString.h"

#include "Platform/Text/PointDevice.h"
#include "ViewsAndControls/Placeholders/ILPlaceholderTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>

PlaceholderTokenRenderer::PlaceholderTokenRenderer(QTextEdit *view, QObject *parent)
    : QObject(parent ? parent : view)
    , m_view(view)
{
}

std::shared_ptr<ILPlaceholder> PlaceholderTokenRenderer::placeholderForFormat(const QTextFormat &format)
{
    if (!format.hasProperty(AttributedString::kAttachmentNameProperty))
        return nullptr;
    const FileWrapper wrapper{format.stringProperty(AttributedString::kAttachmentNameProperty),
                              format.property(AttributedString::kAttachmentDataProperty).toByteArray()};
    return PlaceholderAttachments::isTokenWrapper(wrapper) ? PlaceholderAttachments::placeholderForWrapper(wrapper) : nullptr;
}

void PlaceholderTokenRenderer::showTokens(QTextDocument &document, int start, int end)
{
    QTextCursor cursor(&document);
    cursor.joinPreviousEditBlock();
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            if (piece.position() + piece.length() <= start || piece.position() >= end)
                continue;
            const QTextCharFormat format = piece.charFormat();
            if (format.objectType() == kObjectType || !placeholderForFormat(format))
                continue;
            QTextCharFormat token;
            token.setObjectType(kObjectType);
            token.setVerticalAlignment(kVerticalAlignment);
            cursor.setPosition(piece.position());
            cursor.setPosition(piece.position() + piece.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(token);
        }
    }
    cursor.endEditBlock();
}

namespace {

// The device a document is laid out for; null for the screen's.
QPaintDevice *deviceOf(const QTextDocument *document)
{
    return document && document->documentLayout() ? document->documentLayout()->paintDevice() : nullptr;
}

QFontMetricsF metricsOf(const QTextFormat &format, const QTextDocument *document)
{
    const QFont font = format.toCharFormat().font();
    QPaintDevice *device = deviceOf(document);
    return device ? QFontMetricsF(font, device) : QFontMetricsF(font);
}

// How a token is drawn: its cell's key, its pill's size and the device's ratio (in 64ths), its state.
struct TokenLook
{
    QString cell;
    int width;
    int height;
    int ratio;
    bool enabled;
    bool selected;
    bool operator==(const TokenLook &other) const = default;
};

size_t qHash(const TokenLook &look, size_t seed)
{
    return qHashMulti(seed, look.cell, look.width, look.height, look.ratio, look.enabled, look.selected);
}

constexpr qreal kLookPrecision = 64;
constexpr qsizetype kKeptTokenImages = 1024;

// Tokens as drawn, by look, shared by every renderer (main thread only); forgotten all at once when
// kKeptTokenImages are kept.
QHash<TokenLook, QImage> &tokenImages()
{
    static QHash<TokenLook, QImage> images;
    return images;
}

} // namespace

ILPlaceholderCell *PlaceholderTokenRenderer::cellForFormat(const QTextFormat &format, const QTextDocument *document,
                                                           QString *cellKey)
{
    const QTextCharFormat characterFormat = format.toCharFormat();
    const QFont font = characterFormat.font();
    // Cells measure and draw in points at 72 dpi: one point per pixel of the font on the document's
    // device (the screen's unless the document is laid out for another).
    const QPaintDevice *device = deviceOf(document);
    const qreal pixelSize = device && font.pointSizeF() > 0 ? font.pointSizeF() * device->logicalDpiY() / 72.0
                                                            : qreal(QFontInfo(font).pixelSize());
    const QByteArray contents = format.property(AttributedString::kAttachmentDataProperty).toByteArray();
    const QString key = QString::fromLatin1(contents.toBase64()) + font.toString() + QString::number(pixelSize);
    if (cellKey)
        *cellKey = key;
    auto found = m_cells.find(key);
    if (found == m_cells.end()) {
        const std::shared_ptr<ILPlaceholder> placeholder = placeholderForFormat(format);
        if (!placeholder)
            return nullptr;
        auto cell = std::make_shared<ILPlaceholderCell>(placeholder);
        TextAttributes attributes;
        attributes.fontFamily = font.family();
        attributes.fontSize = pixelSize;
        attributes.bold = font.bold();
        attributes.italic = font.italic();
        if (characterFormat.hasProperty(QTextFormat::ForegroundBrush))
            attributes.foregroundColor = characterFormat.foreground().color();
        cell->setTextAttributes(attributes);
        found = m_cells.insert(key, cell);
    }
    return found->get();
}

qreal PlaceholderTokenRenderer::naturalWidth(const QTextDocument *document, const QTextFormat &format)
{
    ILPlaceholderCell *cell = cellForFormat(format, document);
    return cell ? cell->cellSize().width() + 2 * kPadding : 0;
}

QSizeF PlaceholderTokenRenderer::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    if (!cellForFormat(format, document))
        return {};
    qreal width = naturalWidth(document, format);
    if (format.hasProperty(kWidthLimitProperty))
        width = std::min(width, format.doubleProperty(kWidthLimitProperty));
    // Aligned to the line's top, a token as high as its font's line leaves the line as high as it is
    // with text in that font; drawObject puts it on the baseline.
    const QFontMetricsF metrics = metricsOf(format, document);
    return { width, metrics.ascent() + metrics.descent() };
}

void PlaceholderTokenRenderer::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document,
                                          int positionInDocument, const QTextFormat &format)
{
    QString cellKey;
    ILPlaceholderCell *cell = cellForFormat(format, document, &cellKey);
    if (!cell)
        return;
    const QTextCursor cursor = m_view ? m_view->textCursor() : QTextCursor();
    const bool inSelection = cursor.hasSelection() && positionInDocument >= cursor.selectionStart()
                             && positionInDocument < cursor.selectionEnd();
    // `rect` starts at the line's top. The token spans its font's ascent above the line's baseline and
    // its descent below it; a line of tokens alone has no baseline of its own and takes the tokens'.
    const QFontMetricsF metrics = metricsOf(format, document);
    qreal lineAscent = metrics.ascent();
    const QTextBlock block = document ? document->findBlock(positionInDocument) : QTextBlock();
    if (block.isValid() && block.layout()) {
        const QTextLine line = block.layout()->lineForTextPosition(positionInDocument - block.position());
        if (line.isValid())
            lineAscent = std::max(lineAscent, line.ascent());
    }
    const QRectF pill(rect.left(), rect.top() + lineAscent - metrics.ascent(), rect.width(),
                      metrics.ascent() + metrics.descent());
    // The token is drawn on the device it was measured on, then put in place, so that its title fits
    // the pill whatever the screen's resolution. Drawn once for each look: a canvas repaints the same
    // tokens at every move of a drag.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    auto *view = qobject_cast<ILPlaceholderTextView *>(m_view);
    const bool enabled = !view || view->isPlaceholderValidAt(positionInDocument);
    const bool selected = cell->state() || inSelection;
    QHash<TokenLook, QImage> &images = tokenImages();
    const TokenLook look { cellKey, qRound(pill.width() * kLookPrecision), qRound(pill.height() * kLookPrecision),
                           qRound(ratio * kLookPrecision), enabled, selected };
    auto found = images.constFind(look);
    if (found == images.cend()) {
        if (images.size() >= kKeptTokenImages)
            images.clear();
        QImage token = PointDevice::makeImage(QSize(qCeil(pill.width() * ratio), qCeil(pill.height() * ratio)));
        {
            QPainter tokenPainter(&token);
            tokenPainter.scale(ratio, ratio);
            // The pill spans the padding; the title is centred (the cell centres it 2 points right of the
            // frame's middle) and elided where the token is narrower than it.
            const QRectF frame(QPointF(0, 0), pill.size());
            const bool wasOn = cell->state();
            cell->setEnabled(enabled);
            cell->setState(selected);
            cell->drawBackground(tokenPainter, frame.adjusted(0.5, 0.5, -0.5, -0.5));
            cell->drawInterior(tokenPainter, frame.adjusted(kPadding - 2, 0, -kPadding - 2, 0));
            cell->setState(wasOn);
        }
        found = images.insert(look, token);
    }
    painter->drawImage(QRectF(pill.topLeft(), QSizeF(found->size()) / ratio), *found);
}

