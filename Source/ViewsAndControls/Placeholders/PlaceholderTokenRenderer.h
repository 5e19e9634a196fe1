// Draws the placeholders of a text document as tokens: each is an attachment character whose format
// carries the placeholder's file (AttributedString's attachment properties) and this object type. Each
// token is drawn by an ILPlaceholderCell, made once per placeholder and font, at the resolution of the
// document's paint device (the screen's, or the 72-dpi device of the designer's canvas). A token takes
// the height of its font's line (ascent and descent) on the text's baseline, so a line holding tokens is
// as high as the same line holding values. Main thread only.
#pragma once

#include "Layout/Placeholders/ILPlaceholderCell.h"

#include <QHash>
#include <QObject>
#include <QTextFormat>
#include <QTextCharFormat>
#include <QTextObjectInterface>

#include <memory>

class QTextDocument;
class QTextEdit;

class PlaceholderTokenRenderer : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int kObjectType = QTextFormat::UserObject + 0x50;
    // Tokens sit at their line's top (the layout then does not raise the line for them).
    static constexpr QTextCharFormat::VerticalAlignment kVerticalAlignment = QTextCharFormat::AlignTop;
    // Room left and right of a token's title.
    static constexpr qreal kPadding = 4;
    // A token format property: the widest the token may be (a number); its title is elided to fit.
    static constexpr int kWidthLimitProperty = QTextFormat::UserProperty + 0x51;

    // Draws into `view`'s document; tokens inside its selection are drawn selected. Without a view
    // (a document only drawn) no token is selected and every token is valid.
    explicit PlaceholderTokenRenderer(QTextEdit *view, QObject *parent = nullptr);

    // The placeholder an attachment format carries; null for another attachment or none.
    static std::shared_ptr<ILPlaceholder> placeholderForFormat(const QTextFormat &format);
    // Gives every placeholder attachment of the document in [start, end) this object type, joined to
    // the document's last undo step.
    static void showTokens(QTextDocument &document, int start, int end);

    // The width a token takes without a limit.
    qreal naturalWidth(const QTextDocument *document, const QTextFormat &format);
    QSizeF intrinsicSize(QTextDocument *document, int positionInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int positionInDocument,
                    const QTextFormat &format) override;

private:
    // The cell of the format's placeholder in its font; `key` receives what tells the cell apart.
    ILPlaceholderCell *cellForFormat(const QTextFormat &format, const QTextDocument *document, QString *key = nullptr);

    QTextEdit *m_view;
    QHash<QString, std::shared_ptr<ILPlaceholderCell>> m_cells; // by file contents, font and size
};
