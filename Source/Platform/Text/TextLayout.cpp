#include "Platform/Text/TextLayout.h"

#include "Platform/Text/PointDevice.h"
#include "Platform/Text/UnprintableCharacters.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <list>
#include <memory>

namespace {

thread_local int t_layoutsMade = 0;

// One text laid out at one width.
struct LaidOutText
{
    std::unique_ptr<QTextDocument> document;
    QSizeF used;
    double widestLine; // wider than the width only where a line cannot be broken
};

LaidOutText layOut(const AttributedString &text, double maxWidth, const TextLayout::Preparation &prepare)
{
    LaidOutText laidOut { TextLayout::newDocument(text, maxWidth, prepare), {}, 0 };
    laidOut.widestLine = laidOut.document->idealWidth();
    laidOut.used = { std::min(laidOut.widestLine, std::max(0.0, maxWidth)),
                     laidOut.document->documentLayout()->documentSize().height() };
    return laidOut;
}

struct Key
{
    AttributedString text;
    double width;
    bool operator==(const Key &other) const { return width == other.width && text == other.text; }
};

size_t qHash(const Key &key, size_t seed)
{
    return qHashMulti(seed, key.text, key.width);
}

} // namespace

// The layouts kept, most recently used first.
struct TextLayout::Cache::Private
{
    const LaidOutText &layout(const AttributedString &text, double maxWidth)
    {
        Key key { text, maxWidth };
        const auto found = index.constFind(key);
        if (found != index.cend()) {
            entries.splice(entries.begin(), entries, *found);
            return entries.front().second;
        }
        ++made;
        if (int(entries.size()) >= TextLayout::kKeptLayouts) {
            index.remove(entries.back().first);
            entries.pop_back();
        }
        entries.emplace_front(key, layOut(text, maxWidth, prepare));
        index.insert(std::move(key), entries.begin());
        return entries.front().second;
    }

    using Entries = std::list<std::pair<Key, LaidOutText>>;
    Preparation prepare;
    Entries entries;
    QHash<Key, Entries::iterator> index;
    int made = 0;
};

namespace {

thread_local TextLayout::Cache::Private *t_cache = nullptr;

// Calls `use` with the text laid out, kept in the thread's cache while a scope lives.
template<class Use> auto withLayout(const AttributedString &text, double maxWidth, Use use)
{
    if (t_cache)
        return use(t_cache->layout(text, maxWidth));
    const LaidOutText laidOut = layOut(text, maxWidth, {});
    return use(laidOut);
}

} // namespace

std::unique_ptr<QTextDocument> TextLayout::newDocument(const AttributedString &text, double maxWidth,
                                                       const Preparation &prepare)
{
    auto document = std::make_unique<QTextDocument>();
    // Nothing is edited: no undo steps, and the width first, so the text is laid out once, at its width.
    document->setUndoRedoEnabled(false);
    document->documentLayout()->setPaintDevice(PointDevice::device());
    document->setTextWidth(std::clamp(maxWidth, 0.0, kContainerHeight));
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
    return withLayout(text, maxWidth, [](const LaidOutText &laidOut) { return laidOut.used; });
}

QRectF TextLayout::textBounds(const AttributedString &text, const QRectF &bounds, double maxWidth, QPainter *painter)
{
    if (text.isEmpty())
        return { bounds.x(), bounds.y() + bounds.height() / 2, 0, 0 };
    return withLayout(text, maxWidth, [&](const LaidOutText &laidOut) {
        const QSizeF used = laidOut.used;
        const QRectF result(bounds.x(), bounds.y() + (bounds.height() - used.height()) / 2, used.width(),
                            used.height());
        if (painter) {
            // Only the transform is put back: the text sets the pen it draws with, and saving and restoring
            // the whole state costs a PDF writer a state change per text.
            const QTransform transform = painter->transform();
            painter->translate(result.topLeft());
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, Qt::black);
            laidOut.document->documentLayout()->draw(painter, context);
            painter->setTransform(transform);
            UnprintableCharacters::noteDrawn(*laidOut.document);
        }
        return result;
    });
}

QRectF TextLayout::linesBounds(const AttributedString &text, const QRectF &bounds, double maxWidth)
{
    if (text.isEmpty())
        return { bounds.x(), bounds.y() + bounds.height() / 2, 0, 0 };
    return withLayout(text, maxWidth, [&](const LaidOutText &laidOut) {
        const double width = std::max(0.0, maxWidth);
        // A line wider than the width stands out on either side, depending on its alignment.
        const double overflow = std::max(0.0, laidOut.widestLine - width);
        return QRectF(bounds.x() - overflow, bounds.y() + (bounds.height() - laidOut.used.height()) / 2,
                      width + 2 * overflow, laidOut.used.height());
    });
}
