#include "Platform/Text/TextLayout.h"

#include "Platform/Text/OneLineText.h"
#include "Platform/Text/PointDevice.h"
#include "Platform/Text/UnprintableCharacters.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <list>
#include <memory>

namespace {

thread_local int t_layoutsMade = 0;

// The size of one text laid out at one width.
struct Measure
{
    QSizeF used;
    double widestLine; // wider than the width only where a line cannot be broken
};

// One text laid out at one width: as one line where it is one, else as a document.
struct LaidOutText
{
    std::unique_ptr<OneLineText> line;
    std::unique_ptr<QTextDocument> document;
    Measure measure;
};

Measure measureOf(const QTextDocument &document, double maxWidth)
{
    const double widestLine = document.idealWidth();
    return { QSizeF(std::min(widestLine, std::max(0.0, maxWidth)), document.documentLayout()->documentSize().height()),
             widestLine };
}

LaidOutText layOut(const AttributedString &text, double maxWidth, const TextLayout::Preparation &prepare)
{
    // A prepared document may show its text otherwise than it prints.
    if (!prepare) {
        if (std::unique_ptr<OneLineText> line = OneLineText::make(text, maxWidth)) {
            ++t_layoutsMade;
            const Measure measure { QSizeF(line->naturalWidth(), line->height()), line->naturalWidth() };
            return { std::move(line), nullptr, measure };
        }
    }
    LaidOutText laidOut { nullptr, TextLayout::newDocument(text, maxWidth, prepare), {} };
    laidOut.measure = measureOf(*laidOut.document, maxWidth);
    return laidOut;
}

// Sizes are small: a scope keeps this many before it starts afresh.
constexpr qsizetype kKeptMeasures = 1 << 16;

// A text with its hash, worked out once: hashing a text goes through all its characters and runs, and
// a look-up that misses, the insertions after it and every growth of the tables would do it again.
struct HashedText
{
    explicit HashedText(const AttributedString &text)
        : text(text)
        , hash(::qHash(text))
    { }
    AttributedString text;
    size_t hash;
    bool operator==(const HashedText &other) const { return hash == other.hash && text == other.text; }
};

size_t qHash(const HashedText &text, size_t seed)
{
    return ::qHash(text.hash, seed);
}

struct Key
{
    HashedText text;
    double width;
    bool operator==(const Key &other) const { return width == other.width && text == other.text; }
};

size_t qHash(const Key &key, size_t seed)
{
    return qHashMulti(seed, key.text.hash, key.width);
}

} // namespace

// What a scope keeps: the size of every text it measured, and the most recently used layouts for
// drawing, lines and documents apart. A rendering measures every text of its pages before it draws the
// first: a document per text kept until then made the process grow by tens of megabytes at a few
// thousand lines, and faulting in that memory cost more than laying the texts out again. A line is a
// few kilobytes, and laying it out again costs its whole shaping: a rendering keeps thousands of them,
// so that the lines of a few hundred rows are drawn from the layouts they were measured with.
struct TextLayout::Cache::Private
{
    using Entries = std::list<std::pair<Key, LaidOutText>>;
    struct Kept
    {
        Entries *entries;
        Entries::iterator entry;
    };

    const Measure &measure(const AttributedString &text, double maxWidth)
    {
        Key key { HashedText(text), maxWidth };
        const auto found = measures.constFind(key);
        if (found != measures.cend())
            return *found;
        return layout(std::move(key)).measure;
    }

    const LaidOutText &layout(const AttributedString &text, double maxWidth)
    {
        return layout(Key { HashedText(text), maxWidth });
    }

    const LaidOutText &layout(Key key)
    {
        const AttributedString &text = key.text.text;
        const double maxWidth = key.width;
        const auto found = index.constFind(key);
        if (found != index.cend()) {
            Entries &entries = *found->entries;
            entries.splice(entries.begin(), entries, found->entry);
            return entries.front().second;
        }
        if (measures.size() >= kKeptMeasures)
            measures.clear();
        if (const auto line = lineByText.constFind(key.text);
            line != lineByText.cend() && (*line)->second.line->fitTo(maxWidth)) {
            // Measured at one width and placed at another (amounts are measured unbounded to see whether
            // they fit): the line moves to the new width, its shaping kept.
            const Entries::iterator entry = *line;
            index.remove(entry->first);
            entry->first.width = maxWidth;
            lines.splice(lines.begin(), lines, entry);
            measures.insert(key, entry->second.measure);
            index.insert(std::move(key), { &lines, entry });
            return entry->second;
        }
        ++made;
        LaidOutText laidOut = layOut(text, maxWidth, prepare);
        Entries &entries = laidOut.line ? lines : documents;
        if (int(entries.size()) >= (laidOut.line ? keptLines : keptDocuments)) {
            const Entries::iterator last = std::prev(entries.end());
            index.remove(last->first);
            if (const auto line = lineByText.constFind(last->first.text); line != lineByText.cend() && *line == last)
                lineByText.erase(line);
            entries.pop_back();
        }
        entries.emplace_front(key, std::move(laidOut));
        measures.insert(key, entries.front().second.measure);
        if (entries.front().second.line)
            lineByText.insert(key.text, entries.begin());
        index.insert(std::move(key), { &entries, entries.begin() });
        return entries.front().second;
    }

    Preparation prepare;
    int keptLines = kKeptLayouts;
    int keptDocuments = kKeptLayouts;
    Entries lines;
    Entries documents;
    QHash<Key, Kept> index;
    // The most recently made line of each text, whatever its width.
    QHash<HashedText, Entries::iterator> lineByText;
    QHash<Key, Measure> measures;
    int made = 0;
};

namespace {

thread_local TextLayout::Cache::Private *t_cache = nullptr;

// The text's size at the width, kept in the thread's cache while a scope lives.
Measure measured(const AttributedString &text, double maxWidth)
{
    if (t_cache)
        return t_cache->measure(text, maxWidth);
    return layOut(text, maxWidth, {}).measure;
}

// Calls `use` with the text laid out, kept in the thread's cache while a scope lives.
template<class Use> auto withLayout(const AttributedString &text, double maxWidth, Use use)
{
    if (t_cache)
        return use(t_cache->layout(text, maxWidth));
    const LaidOutText laidOut = layOut(text, maxWidth, {});
    return use(laidOut);
}

QRectF centred(const QRectF &bounds, const QSizeF &used)
{
    return { bounds.x(), bounds.y() + (bounds.height() - used.height()) / 2, used.width(), used.height() };
}

} // namespace

std::unique_ptr<QTextDocument> TextLayout::newDocument(const AttributedString &text, double maxWidth,
                                                       const Preparation &prepare)
{
    auto document = std::make_unique<QTextDocument>();
    // Nothing is edited: no undo steps. The margin, font and width the text is written with come before
    // the layout is made, since each of them set later lays the document out again: the text is laid out
    // once, at its width.
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    QFont font(TextAttributes::kDefaultFontFamily);
    font.setPointSizeF(TextAttributes::kDefaultFontSize);
    document->setDefaultFont(font);
    document->setTextWidth(std::clamp(maxWidth, 0.0, kContainerHeight));
    document->documentLayout()->setPaintDevice(PointDevice::device());
    text.writeTo(*document, AttributedString::DocumentState::New);
    if (prepare)
        prepare(*document);
    ++t_layoutsMade;
    return document;
}

TextLayout::Cache::Cache(Preparation prepare)
    : d(std::make_unique<Private>())
{
    d->prepare = std::move(prepare);
}

TextLayout::Cache::~Cache() = default;

TextLayout::ReuseScope::ReuseScope()
    : m_previous(t_cache)
{
    // The outermost scope brings the cache; the scopes inside it share it.
    if (!t_cache) {
        m_owned = std::make_unique<Cache>();
        m_owned->d->keptLines = kKeptLinesInScope;
        m_owned->d->keptDocuments = kKeptLayoutsInScope;
        t_cache = m_owned->d.get();
    }
}

TextLayout::ReuseScope::ReuseScope(Cache &cache)
    : m_previous(t_cache)
{
    t_cache = cache.d.get();
}

TextLayout::ReuseScope::~ReuseScope()
{
    t_cache = m_previous;
}

int TextLayout::layoutsMadeInScope()
{
    return t_cache ? t_cache->made : 0;
}

int TextLayout::layoutsMade()
{
    return t_layoutsMade;
}

QSizeF TextLayout::usedSize(const AttributedString &text, double maxWidth)
{
    if (text.isEmpty())
        return { 0, 0 };
    return measured(text, maxWidth).used;
}

QRectF TextLayout::textBounds(const AttributedString &text, const QRectF &bounds, double maxWidth, QPainter *painter)
{
    if (text.isEmpty())
        return { bounds.x(), bounds.y() + bounds.height() / 2, 0, 0 };
    if (!painter)
        return centred(bounds, measured(text, maxWidth).used);
    return withLayout(text, maxWidth, [&](const LaidOutText &laidOut) {
        const QRectF result = centred(bounds, laidOut.measure.used);
        // Only the transform is put back: the text sets the pen it draws with, and saving and restoring the
        // whole state costs a PDF writer a state change per text.
        if (laidOut.line) {
            laidOut.line->draw(*painter, result.topLeft());
            return result;
        }
        const QTransform transform = painter->transform();
        painter->translate(result.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        laidOut.document->documentLayout()->draw(painter, context);
        painter->setTransform(transform);
        UnprintableCharacters::noteDrawn(*laidOut.document);
        return result;
    });
}

QRectF TextLayout::linesBounds(const AttributedString &text, const QRectF &bounds, double maxWidth)
{
    if (text.isEmpty())
        return { bounds.x(), bounds.y() + bounds.height() / 2, 0, 0 };
    const Measure measure = measured(text, maxWidth);
    const double width = std::max(0.0, maxWidth);
    // A line wider than the width stands out on either side, depending on its alignment.
    const double overflow = std::max(0.0, measure.widestLine - width);
    return QRectF(bounds.x() - overflow, bounds.y() + (bounds.height() - measure.used.height()) / 2,
                  width + 2 * overflow, measure.used.height());
}
