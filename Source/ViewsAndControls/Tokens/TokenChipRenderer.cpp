/*
 * Sizes and paints token chips for object characters of type kObjectType in a QTextDocument. Both
 * methods take the chip's title from the delegate's display string for the token in
 * kTokenProperty. Both resolve the character's font against the document's default, so the
 * measured size fits the drawn text.
 */
#include "ViewsAndControls/Tokens/TokenChipRenderer.h"

#include "ViewsAndControls/Tokens/VQTokenFieldDelegate.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTextCharFormat>
#include <QTextDocument>

TokenChipRenderer::TokenChipRenderer(const VQTokenFieldDelegate &delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(delegate)
{ }

QSizeF TokenChipRenderer::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    const QFont font = format.toCharFormat().font().resolve(document->defaultFont());
    const QFontMetricsF metrics(font);
    const QString title = m_delegate.displayStringForRepresentedObject(format.property(kTokenProperty));
    // The width is the title's advance plus kPadding on each side, and the height is the font
    // height plus 2. A title 40 wide in a font 16 high gives 52 by 18.
    return QSizeF(metrics.horizontalAdvance(title) + 2 * kPadding, metrics.height() + 2);
}

void TokenChipRenderer::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int,
                                   const QTextFormat &format)
{
    const QFont font = format.toCharFormat().font().resolve(document->defaultFont());
    const QString title = m_delegate.displayStringForRepresentedObject(format.property(kTokenProperty));
    const QPalette palette = QGuiApplication::palette();
    QColor fill = palette.color(QPalette::Highlight);
    // The highlight colour is laid over the base colour at 18% opacity, so the chip is a tint that
    // does not depend on what lies behind it.
    fill.setAlphaF(0.18f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The rect is inset by one so the one-pixel outline stays inside the object rect. A corner
    // radius of half the height makes the ends fully round.
    const QRectF pill = rect.adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter->fillPath(path, palette.color(QPalette::Base));
    painter->fillPath(path, fill);
    painter->setPen(QPen(palette.color(QPalette::Highlight), 1));
    painter->drawPath(path);
    painter->setFont(font);
    painter->setPen(palette.color(QPalette::Text));
    // The title is centred in the whole rect, so the padding splits evenly on the left and right.
    painter->drawText(rect, Qt::AlignCenter, title);
    painter->restore();
}
