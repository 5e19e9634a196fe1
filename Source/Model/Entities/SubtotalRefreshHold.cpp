#include "Model/Entities/SubtotalRefreshHold.h"

#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"

#include <QHash>

namespace {

struct Held
{
    int depth = 0;
    bool due = false;
};

// Per thread: each context's objects are used on its own thread.
thread_local QHash<const MOEntry *, Held> held;

} // namespace

SubtotalRefreshHold::SubtotalRefreshHold(MOEntry *document)
    : m_document(document)
{
    if (m_document)
        ++held[m_document].depth;
}

SubtotalRefreshHold::~SubtotalRefreshHold()
{
    if (!m_document)
        return;
    const auto found = held.find(m_document);
    if (--found->depth > 0)
        return;
    const bool due = found->due;
    held.erase(found);
    if (!due || m_document->isDeleted())
        return;
    // Any line of the document announces it on all of its subtotal lines.
    const QList<MOLineItem *> lines = m_document->lineItems();
    if (!lines.isEmpty())
        lines.first()->invalidateTotalPricesOfSubtotals();
}

bool SubtotalRefreshHold::deferRefresh(const MOEntry *document)
{
    const auto found = held.find(document);
    if (found == held.end())
        return false;
    found->due = true;
    return true;
}
