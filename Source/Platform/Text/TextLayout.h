// Measures and draws an AttributedString on the 72-dpi device: the text laid out at a width in a
// container of unbounded height, its used rectangle centred vertically in given bounds.
// Main thread only (fonts); a ReuseScope belongs to the thread that made it.
#pragma once

#include "Platform/Text/AttributedString.h"

#include <QRectF>

class QPainter;

class TextLayout
{
public:
    // Text taller than any page; the "unbounded" container height.
    static constexpr double kContainerHeight = 1'000'000.0;

    // The used size of `text` laid out at `maxWidth` (the width of its widest line, the height of all
    // lines). An empty text has the size 0 × 0.
    static QSizeF usedSize(const AttributedString &text, double maxWidth);
    // x = bounds.x, y = bounds.y + (bounds.height − used height) / 2, size = used size; when `painter`
    // is given the text is drawn there (the painter's transform is kept; its pen may change).
    static QRectF textBounds(const AttributedString &text, const QRectF &bounds, double maxWidth,
                             QPainter *painter = nullptr);
    // Where drawing the text into `bounds` at `maxWidth` puts its lines: across the whole width (any
    // alignment), and further where a line cannot be broken to fit; as high as textBounds says.
    static QRectF linesBounds(const AttributedString &text, const QRectF &bounds, double maxWidth);

    // While a scope lives on a thread, the texts laid out there are kept, the kKeptLayouts most recently
    // used, and the same text at the same width is not laid out again: a rendering measures every text
    // before it draws it, and repeats the same texts row after row. Scopes nest; when the outermost
    // ends, the layouts are freed. Without a scope every call lays its text out afresh.
    class ReuseScope
    {
    public:
        ReuseScope();
        ~ReuseScope();
        ReuseScope(const ReuseScope &) = delete;
        ReuseScope &operator=(const ReuseScope &) = delete;
    };
    static constexpr int kKeptLayouts = 4096;
    // Layouts made since the thread's outermost scope began (laid out, not reused); for tests and
    // benchmarks.
    static int layoutsMadeInScope();
};
