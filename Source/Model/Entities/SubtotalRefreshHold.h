// Holds back the refresh of a document's subtotal lines while many of its lines change at once (a posted
// document's lines given their values, price rules applied to every line, a drop of many lines). Each
// change of a line's price, quantity or order announces "sumOfPreviousTotals" on every subtotal line,
// which takes a pass over all the document's lines: n changes cost the square of n. While a hold lives,
// those announcements are noted instead, and made once when the last hold of the document ends. Holds
// nest; used on the document's context's thread.
#pragma once

class MOEntry;

class SubtotalRefreshHold
{
public:
    explicit SubtotalRefreshHold(MOEntry *document);
    ~SubtotalRefreshHold();
    SubtotalRefreshHold(const SubtotalRefreshHold &) = delete;
    SubtotalRefreshHold &operator=(const SubtotalRefreshHold &) = delete;

    // True, noting that a refresh is due, when a hold of the document lives: the caller leaves it.
    static bool deferRefresh(const MOEntry *document);

private:
    MOEntry *m_document;
};
