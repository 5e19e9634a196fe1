#include "Platform/Text/TextLayout.h"

#include "Platform/Text/PointDevice.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <list>
#include <memory>

namespace {

// One text laid out at one width.
struct LaidOutText
{
    std::unique_ptr<QTextDocument> document;
    QSizeF used;
    double widestLine; // wider than the width only where a line cannot be broken
};

LaidOutText layOut(const AttributedString &text, double maxWidth)
{
    LaidOutText laidOut { std::make_unique<QTextDocument>(), {}, 0 };
    QTextDocument &document = *laidOut.document;
    // Nothing is edited: no undo steps, and the width first, so the text is laid out once, at its width.
    document.setUndoRedoEnabled(false);
    document.documentLayout()->setPaintDevice(PointDevice::device());
    document.setTextWidth(std::clamp(maxWidth, 0.0, TextLayout::kContainerHeight));
    text.writeTo(document, AttributedString::DocumentState::New);
    laidOut.widestLine = document.idealWidth();
    laidOut.used = { std::min(laidOut.widestLine, std::max(0.0, maxWidth)),
                     document.documentLayout()->documentSize().height() };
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

// The layouts kept while a scope lives, most recently used first.
class LayoutCache
{
public:
    const LaidOutText &layout(const AttributedString &text, double maxWidth)
    {
        Key key { text, maxWidth };
        const auto found = m_index.constFind(key);
        if (found != m_index.cend()) {
            m_entries.splice(m_entries.begin(), m_entries, *found);
            return m_entries.front().second;
        }
        ++m_made;
        if (int(m_entries.size()) >= TextLayout::kKeptLayouts) {
            m_index.remove(m_entries.back().first);
            m_entries.pop_back();
        }
        m_entries.emplace_front(key, layOut(text, maxWidth));
        m_index.insert(std::move(key), m_entries.begin());
        return m_entries.front().second;
    }
    int made() const { return m_made; }

private:
    using Entries = std::list<std::pair<Key, LaidOutText>>;
    Entries m_entries;
    QHash<Key, Entries::iterator> m_index;
    int m_made = 0;
};

thread_local LayoutCache *t_cache = nullptr;
thread_local int t_scopeDepth = 0;

// Calls `use` with the text laid out, kept in the thread's cache while a scope lives.
template<class Use> auto withLayout(const AttributedString &text, double maxWidth, Use use)
{
    if (t_cache)
        return use(t_cache->layout(text, maxWidth));
    const LaidOutText laidOut = layOut(text, maxWidth);
    return use(laidOut);
}

} // namespace

TextLayout::ReuseScope::ReuseScope()
{
    if (t_scopeDepth++ == 0)
        t_cache = new LayoutCache;
}

TextLayout::ReuseScope::~ReuseScope()
{
    if (--t_scopeDepth == 0) {
        delete t_cache;
        t_cache = nullptr;
    }
}

int TextLayout::layoutsMadeInScope()
{
    return t_cache ? t_cache->made() : 0;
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
