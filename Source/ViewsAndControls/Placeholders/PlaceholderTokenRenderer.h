// Draws the placeholders of a placeholder text view as tokens: each is an attachment character whose
// format carries the placeholder's file (AttributedString's attachment properties) and this object
// type. Each token is drawn by an ILPlaceholderCell, made once per placeholder and font. Main thread only.
#pragma once

#include "Layout/Placeholders/ILPlaceholderCell.h"

#include <QHash>
#include <QObject>
#include <QTextFormat>
#include <QTextObjectInterface>

#include <memory>

class QTextEdit;

class PlaceholderTokenRenderer : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int kObjectType = QTextFormat::UserObject + 0x50;
    // Room left and right of a token's title.
    static constexpr qreal kPadding = 4;

    // Draws into `view`'s document; tokens inside its selection are drawn selected.
    explicit PlaceholderTokenRenderer(QTextEdit *view);

    // The placeholder an attachment format carries; null for another attachment or none.
    static std::shared_ptr<ILPlaceholder> placeholderForFormat(const QTextFormat &format);

    QSizeF intrinsicSize(QTextDocument *document, int positionInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int positionInDocument,
                    const QTextFormat &format) override;

private:
    ILPlaceholderCell *cellForFormat(const QTextFormat &format);

    QTextEdit *m_view;
    QHash<QString, std::shared_ptr<ILPlaceholderCell>> m_cells; // by file contents and font
};
