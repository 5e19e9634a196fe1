// Draws the tokens of a token field as rounded chips inside its text: each token is an object character
// whose format carries the VQToken. Registered with the field's document. Main thread only.
#pragma once

#include <QObject>
#include <QTextFormat>
#include <QTextObjectInterface>

class VQTokenFieldDelegate;

class TokenChipRenderer : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int kObjectType = QTextFormat::UserObject + 0x54;
    // The format property that holds the token (a QVariant of VQToken).
    static constexpr int kTokenProperty = QTextFormat::UserProperty + 0x54;
    // Room left and right of a chip's title.
    static constexpr qreal kPadding = 6;

    TokenChipRenderer(const VQTokenFieldDelegate &delegate, QObject *parent);

    QSizeF intrinsicSize(QTextDocument *document, int positionInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int positionInDocument,
                    const QTextFormat &format) override;

private:
    const VQTokenFieldDelegate &m_delegate;
};
