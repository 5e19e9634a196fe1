// Measures and draws an AttributedString on the 72-dpi device: the text laid out at a width in a
// container of unbounded height, its used rectangle centred vertically in given bounds.
// Main thread only (fonts); a ReuseScope belongs to the thread that made it.
#pragma once

#include "Platform/Text/AttributedString.h"

#include <QRectF>

#include <functional>
#include <memory>

class QPainter;
class QTextDocument;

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

    // Called with each new document once its text is written, before it is measured.
    using Preparation = std::function<void(QTextDocument &document)>;
    // `text` laid out at `maxWidth` in a new document of its own.
    static std::unique_ptr<QTextDocument> newDocument(const AttributedString &text, double maxWidth,
                                                      const Preparation &prepare = {});

    class ReuseScope;
    // Laid-out texts kept across scopes by their owner (a canvas keeps the texts it shows between
    // paints), the kKeptLayouts most recently used lines and as many documents, and the sizes of all. With a `prepare`,
    // every text is laid out as a document and passes through it first (without, a text of one line is a line).
    class Cache
    {
    public:
        explicit Cache(Preparation prepare = {});
        ~Cache();
        Cache(const Cache &) = delete;
        Cache &operator=(const Cache &) = delete;
        struct Private;

    private:
        friend class ReuseScope;
        std::unique_ptr<Private> d;
    };

    // While a scope lives on a thread, the size of every text measured there is kept, and the
    // kKeptLinesInScope most recently used texts laid out as one line and the kKeptLayoutsInScope most
    // recently used laid out as documents: the same text at the same width is not measured
    // again, and one drawn soon after it was measured or drawn is not laid out again; a line is placed at
    // another width where it fits without being shaped again. A rendering
    // measures every text before it draws it, and repeats the same texts row after row. Scopes nest;
    // when the outermost ends, what it kept is freed. A scope over a Cache keeps them in that cache
    // instead (its kKeptLayouts), which outlives it. Without a scope every call lays its text out afresh.
    class ReuseScope
    {
    public:
        ReuseScope();
        explicit ReuseScope(Cache &cache);
        ~ReuseScope();
        ReuseScope(const ReuseScope &) = delete;
        ReuseScope &operator=(const ReuseScope &) = delete;

    private:
        std::unique_ptr<Cache> m_owned;
        Cache::Private *m_previous;
    };
    static constexpr int kKeptLayouts = 4096;
    static constexpr int kKeptLayoutsInScope = 256;
    static constexpr int kKeptLinesInScope = 4096;
    // Layouts made for the cache of the thread's scope (laid out, not reused); for tests and benchmarks.
    static int layoutsMadeInScope();
    // Every layout made on this thread so far, in a scope or not; for tests.
    static int layoutsMade();
};
