/*
 * Encodes text as a QR symbol through libqrencode and renders symbols as pixel images;
 * QRCodeFromString chains the two steps.
 */
#include "Layout/Graphics/QREncoder.h"

#include <qrencode.h>

#include <QPainter>

#include <memory>

QREncoder::Symbol QREncoder::symbolFromString(const QString &string)
{
    if (string.isEmpty())
        return {};
    const QByteArray utf8 = string.toUtf8();
    // Version 0 lets the library take the smallest symbol that holds the text.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
    // A failed encoding gives a null pointer, which maps to the null symbol.
    if (!code || code->width <= 0)
        return {};
    Symbol symbol;
    symbol.width = code->width;
    symbol.dark.resize(code->width * code->width);
    for (int i = 0; i < code->width * code->width; ++i)
        symbol.dark[i] = (code->data[i] & 1) != 0;
    return symbol;
}

QImage QREncoder::imageForSymbol(const Symbol &symbol, int pixelSize)
{
    if (symbol.isNull() || pixelSize <= 0)
        return {};
    // A symbol 25 wide at 5 pixels a module gives (25 + 10) × 5 = 175 pixels a side.
    const int side = (symbol.width + 2 * kQuietZoneModules) * pixelSize;
    QImage image(side, side, QImage::Format_RGB32);
    // The fill supplies the quiet zone and the light modules; only dark modules are painted.
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int row = 0; row < symbol.width; ++row) {
        for (int column = 0; column < symbol.width; ++column) {
            if (symbol.isDark(row, column))
                painter.fillRect((column + kQuietZoneModules) * pixelSize, (row + kQuietZoneModules) * pixelSize,
                                 pixelSize, pixelSize, Qt::black);
        }
    }
    return image;
}

QImage QREncoder::QRCodeFromString(const QString &string, int pixelSize)
{
    return imageForSymbol(symbolFromString(string), pixelSize);
}
