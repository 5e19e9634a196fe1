// What the lines pane of a document decides, without its widgets: which rows a command applies to,
// where a new line goes, what a drag may do and where it lands, how high a row is. Every change goes
// through the document's line operations (INEntryLineItemController) as one named undo step on the
// context's undo manager, and every change is refused while the document is locked. Main thread only.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Foundation/Decimal.h"

#include <QList>
#include <QString>

#include <functional>
#include <limits>
#include <optional>

class ManagedObjectContext;
class MOEntry;
class MOItem;
class MOLineItem;
class MOTemplate;

class INEntryLineItemsEditor
{
public:
    // The index meaning "append".
    static constexpr qsizetype kAppend = std::numeric_limits<qsizetype>::max();

    // Row heights in points.
    static constexpr int kRowHeight = 45;
    static constexpr int kHeadingRowHeight = 28;
    static constexpr int kPagebreakRowHeight = 16;

    explicit INEntryLineItemsEditor(ManagedObjectContext &context)
        : m_context(&context)
    { }

    MOEntry *entry() const { return m_entry; }
    void setEntry(MOEntry *entry) { m_entry = entry; }
    // Whether any command may change the lines now (a document is shown and it is not locked).
    bool canEdit() const;

    // The line type of an insert button's tag: 0 "Item", 1 "Title", 2 "Note", 3 "Subtotal", 4 "Pagebreak",
    // 5 "AdditionalCost". Another tag is a programming error.
    static QString lineItemTypeForSenderTag(int tag);
    // The rows a command applies to: the selection, unless exactly one row or none is selected and
    // another row was right-clicked, which then is the only one. Sorted ascending, without repeats.
    static QList<qsizetype> applicableRows(QList<qsizetype> selectedRows, qsizetype clickedRow);
    // Where a new line goes: after the last applicable row; appended without one.
    static qsizetype insertionIndex(const QList<qsizetype> &rows);

    // A new line of the type after the rows (the line operations keep additional costs last).
    MOLineItem *insertLineItemOfType(const QString &type, const QList<qsizetype> &rows, Error *error = nullptr);
    // Copies of the lines at the rows, inserted together after the last of them; none without rows.
    QList<MOLineItem *> duplicateLineItems(const QList<qsizetype> &rows, Error *error = nullptr);
    // Takes the lines at the rows out of the document and deletes them.
    bool removeLineItems(const QList<qsizetype> &rows, Error *error = nullptr);
    // Moves the line at `row` one place up (-1) or down (+1), never across the boundary between the
    // regular lines and the additional costs. False when it cannot move.
    bool moveLineItem(qsizetype row, int direction, Error *error = nullptr);

    // --- Drag and drop --------------------------------------------------------------------------------
    struct Drag
    {
        QList<MOLineItem *> lineItems; // lines of this or another document
        QList<MOItem *> items; // catalogue items
        bool fromThisTable = false;
    };
    enum class DropOperation { None, Move, Copy };
    // What a drop between rows (`betweenRows`) at `proposedRow` does: refused onto a row, on a locked
    // document, and across the first additional cost (regular lines and items above it, additional costs
    // at or below it).
    DropOperation validateDrop(const Drag &drag, qsizetype proposedRow, bool betweenRows) const;
    // Carries out an accepted drop: this document's lines move to the row (keeping their order among
    // themselves), lines of other documents are copied there, items become new lines there, priced at
    // their cost price when `usesCostPrices`. One undo step. `placed` receives the lines now standing
    // where the drop landed, in order.
    bool performDrop(const Drag &drag, qsizetype row, bool usesCostPrices, Error *error = nullptr,
                     QList<MOLineItem *> *placed = nullptr);

    // --- Adding from the catalogue by typing ------------------------------------------------------------
    // Most catalogue items offered for what the user typed into a line's description.
    static constexpr int kCatalogMatchLimit = 12;
    // Catalogue items whose number starts with the text or whose title contains it (case-insensitive),
    // by number; at most `limit`, asked of the store. None for blank text.
    QList<MOItem *> catalogItemsMatching(const QString &text, int limit = kCatalogMatchLimit) const;
    // Puts a line made from the item in the place of the line being typed (keeping a quantity the user
    // gave it), priced at the cost price when `usesCostPrices`. One undo step; null when refused.
    MOLineItem *replaceLineItemWithItem(MOLineItem *lineItem, MOItem *item, bool usesCostPrices,
                                        Error *error = nullptr);

    // --- Other commands -------------------------------------------------------------------------------
    // Re-applies each line's conforming price rule.
    bool applyRules(Error *error = nullptr);
    bool toggleUsesSecondQuantity(MOLineItem *lineItem, Error *error = nullptr);
    bool setRounding(const std::optional<Decimal> &rounding, Error *error = nullptr);
    // Sets a value of a line (typing in a cell) as one undo step; refused while the document is locked.
    bool setLineItemValue(MOLineItem *lineItem, const QVariant &value, const QString &key, Error *error = nullptr);
    // Sets a custom field of a line by the field's name, as one undo step; refused while locked.
    bool setLineItemAttributeValue(MOLineItem *lineItem, const QVariant &value, const QString &name,
                                   Error *error = nullptr);

    // A template named `name` ("Untitled Template" when blank) of copies of the selected lines when two
    // or more are selected, else of all the document's lines, in display order. One undo step; a
    // finalised document may serve as a template too.
    MOTemplate *saveAsTemplate(const QList<qsizetype> &selectedRows, const QString &name);

    // --- Row heights ----------------------------------------------------------------------------------
    // Measures the height a text needs in the small system font laid out in the given width and height.
    using TextMeasure = std::function<double(const QString &text, double width, double height)>;
    // The heights rows are made of: by default in points, a row of an item or a note holding a title
    // above one line of its description; a table that shows the description beside the title gives
    // heights of its own text.
    struct RowMetrics
    {
        double row = kRowHeight; // an item or a note
        double heading = kHeadingRowHeight; // a title, subtotal or additional cost
        double pagebreak = kPagebreakRowHeight;
        double textLine = 17; // one line of a description
        int previewLines = 1; // the lines of its description an unselected row shows at most
    };
    // Titles, subtotals and additional costs 28, page breaks 16; items and notes 45, or, while selected,
    // grown to fit their description (`editedText` when the row is being typed in, else the line's). With
    // more preview lines, an unselected row grows by a text line for each line of its description up to
    // that many.
    static double rowHeight(const MOLineItem &lineItem, bool selected, const std::optional<QString> &editedText,
                            double tableWidth, const TextMeasure &measure, const RowMetrics &metrics);
    static double rowHeight(const MOLineItem &lineItem, bool selected, const std::optional<QString> &editedText,
                            double tableWidth, const TextMeasure &measure)
    {
        return rowHeight(lineItem, selected, editedText, tableWidth, measure, RowMetrics());
    }

private:
    // A change of one line of the shown document as a "Typing" step; refused while locked.
    bool typeIntoLineItem(MOLineItem *lineItem, Error *error, const std::function<void(MOLineItem &)> &set);

    ManagedObjectContext *m_context;
    MOEntry *m_entry = nullptr;
};
