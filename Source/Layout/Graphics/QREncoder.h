// QR symbols through libqrencode: the smallest version that holds the text, error correction level L,
// 8-bit mode, case-sensitive. Stateless; safe on any thread.
#pragma once

#include <QImage>
#include <QString>
#include <QVector>

class QREncoder
{
public:
    static constexpr int kQuietZoneModules = 5;
    static constexpr int kDefaultPixelSize = 4;

    // The dark modules of the symbol, row by row from the top; empty when the text is empty or cannot
    // be encoded.
    struct Symbol
    {
        int width = 0;
        QVector<bool> dark;
        bool isNull() const { return width == 0; }
        bool isDark(int row, int column) const { return dark[row * width + column]; }
    };
    static Symbol symbolFromString(const QString &string);

    // The symbol as an RGB image of (width + 10) × pixelSize pixels a side, white with black modules
    // and a quiet zone of 5 modules; null for no symbol.
    static QImage QRCodeFromString(const QString &string, int pixelSize = kDefaultPixelSize);
    static QImage imageForSymbol(const Symbol &symbol, int pixelSize);
};
