/*
 * Sizes a table's columns from its own font, each width being a measured text advance plus
 * cellPadding. fitColumns gives fixed widths from a title and a sample string and lets one column
 * stretch. keepShownValuesWhole ties header, model and scroll bar signals to widenToShownValues,
 * which grows chosen columns to the values in the rows rowsInView reports and may hide the empty
 * ones. wholeWidth adds the shown columns up, giving every stretching column what the widest of
 * them needs.
 */
#include "Workbench/Content/ListColumnWidths.h"

#include "ViewsAndControls/Controllers/ArrangedColumn.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace ListColumnWidths {

namespace {

int cellPadding(const QFontMetrics &metrics)
{
    // Two average character widths plus 8 pixels: with an average width of 7 this gives 22.
    return 2 * metrics.averageCharWidth() + 8;
}

// The width of the column's title, with room for the sort indicator where the header shows it.
int titleWidth(const QTableView &table, int column)
{
    const QFontMetrics metrics(table.font());
    const QHeaderView *header = table.horizontalHeader();
    const QString title = table.model() ? table.model()->headerData(column, Qt::Horizontal).toString() : QString();
    // Room for the indicator is added only when the header shows it and it sits on this column; it
    // is two average character widths.
    const bool sorted = header->isSortIndicatorShown() && header->sortIndicatorSection() == column;
    return metrics.horizontalAdvance(title) + cellPadding(metrics) + (sorted ? metrics.averageCharWidth() * 2 : 0);
}

// `mayHide`: a column of `hiddenWhileEmpty` empty in every row in view is hidden (else it is only shown
// where a row in view has a value).
void widenToShownValues(QTableView &table, const QList<int> &columns, const QList<int> &hiddenWhileEmpty, bool mayHide)
{
    const QAbstractItemModel *model = table.model();
    const auto [first, last] = rowsInView(table);
    const QFontMetrics metrics(table.font());
    QHeaderView *header = table.horizontalHeader();
    for (int column : columns) {
        // Starting from the current section size means a column can only grow here, never narrow.
        int needed = std::max(header->sectionSize(column), titleWidth(table, column));
        bool empty = true;
        for (int row = first; row <= last; ++row) {
            const QString value = model->index(row, column).data().toString();
            // Stays true only while every value so far is empty; with no rows in view (first 0,
            // last -1) the loop does not run and the column counts as empty.
            empty = empty && value.isEmpty();
            needed = std::max(needed, metrics.horizontalAdvance(value) + cellPadding(metrics));
        }
        // needed is never below the current size, so a resize here is always a widening.
        if (needed != header->sectionSize(column))
            header->resizeSection(column, needed);
        // A column with a value is always shown; an empty one is hidden only when mayHide is set,
        // so a column once shown stays shown through the calls that pass false.
        if (hiddenWhileEmpty.contains(column) && (!empty || mayHide))
            table.setColumnHidden(column, empty);
    }
}

} // namespace

// Estimates the rows in view from the first row at the top and how many rows of its height fit in
// the taller of viewport and window.
std::pair<int, int> rowsInView(const QTableView &table)
{
    const int rows = table.model() ? table.model()->rowCount() : 0;
    if (rows == 0)
        return { 0, -1 };
    // rowAt gives -1 when no row is at the top, which is clamped to row 0.
    const int first = std::max(0, table.rowAt(0));
    const int height = std::max(table.viewport()->height(), table.window()->height());
    // std::max(1, …) keeps a zero row height from dividing by zero. With 100 rows, first 10,
    // height 600 and row height 20, last is min(99, 10 + 30) = 40.
    return { first, std::min(rows - 1, first + height / std::max(1, table.rowHeight(first))) };
}

int fitting(const QTableView &table, int column, const QString &sample)
{
    const QFontMetrics metrics(table.font());
    const int padding = cellPadding(metrics);
    const QString header = table.model() ? table.model()->headerData(column, Qt::Horizontal).toString() : QString();
    const int title = metrics.horizontalAdvance(header);
    // Room for a sort indicator is always added here, whether or not one shows. With title 50,
    // padding 22, average 7 and sample 120, max(86, 142) gives 142.
    return std::max(title + padding + metrics.averageCharWidth() * 2, metrics.horizontalAdvance(sample) + padding);
}

void fitColumns(QTableView &table, const QHash<int, QString> &samples, int stretched)
{
    QHeaderView *header = table.horizontalHeader();
    // Turned off so that only `stretched` takes the remaining width, not whichever section is
    // last.
    header->setStretchLastSection(false);
    for (auto sample = samples.cbegin(); sample != samples.cend(); ++sample)
        header->resizeSection(sample.key(), fitting(table, sample.key(), sample.value()));
    header->setSectionResizeMode(stretched, QHeaderView::Stretch);
}

void fitColumns(QTableView &table, const QList<ArrangedColumn> &columns, const QHash<QString, QString> &samples,
                const QString &stretched)
{
    QHash<int, QString> sized;
    int rest = 0;
    for (int column = 0; column < columns.size(); ++column) {
        // When no identifier matches `stretched`, rest stays 0 and column 0 is made to stretch
        // after being sized.
        if (columns.at(column).identifier == stretched)
            rest = column;
        else
            sized.insert(column, samples.value(columns.at(column).identifier));
    }
    fitColumns(table, sized, rest);
}

int wholeWidth(const QTableView &table)
{
    const QAbstractItemModel *model = table.model();
    if (!model)
        return 0;
    const QHeaderView *header = table.horizontalHeader();
    const auto [first, last] = rowsInView(table);
    const QFontMetrics metrics(table.font());
    int lastShown = -1;
    // Scans visual positions from the right for the last shown column, because stretchLastSection
    // stretches that one whatever its mode.
    for (int visual = header->count() - 1; visual >= 0 && lastShown < 0; --visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            lastShown = header->logicalIndex(visual);
    // The columns that stretch share the rest evenly: each needs what the widest of them needs.
    int width = 0;
    int stretching = 0;
    int widest = 0;
    for (int column = 0; column < model->columnCount(); ++column) {
        if (table.isColumnHidden(column))
            continue;
        if (header->sectionResizeMode(column) != QHeaderView::Stretch
            && !(header->stretchLastSection() && column == lastShown)) {
            // Columns that do not stretch count at their current width.
            width += header->sectionSize(column);
            continue;
        }
        ++stretching;
        widest = std::max(widest, titleWidth(table, column));
        for (int row = first; row <= last; ++row)
            widest = std::max(widest, metrics.horizontalAdvance(model->index(row, column).data().toString())
                                          + cellPadding(metrics));
    }
    // With fixed columns of 80 and 60 and two stretching columns whose widest need is 150, this
    // gives 140 + 2 × 150 = 440.
    return width + stretching * widest;
}

void keepShownValuesWhole(QTableView &table, const QList<int> &columns, const QList<int> &hiddenWhileEmpty)
{
    QHeaderView *header = table.horizontalHeader();
    // A column whose shown values are all empty (a document without a client) is as wide as its title, and
    // leaves the rest to the columns that have something to show.
    for (int column : columns)
        header->resizeSection(column, titleWidth(table, column));
    // The lists are captured by value, so the connections keep them after the caller's lists are
    // gone; the table as context object ends the connections with the table.
    const auto widen = [&table, columns, hiddenWhileEmpty] { widenToShownValues(table, columns, hiddenWhileEmpty, false); };
    const auto renew = [&table, columns, hiddenWhileEmpty] { widenToShownValues(table, columns, hiddenWhileEmpty, true); };
    QObject::connect(header, &QHeaderView::sortIndicatorChanged, &table, widen);
    const QAbstractItemModel *model = table.model();
    // A reset or layout change calls renew, which may hide empty columns again; every other signal
    // calls widen, which only shows them.
    QObject::connect(model, &QAbstractItemModel::modelReset, &table, renew);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &table, widen);
    QObject::connect(model, &QAbstractItemModel::dataChanged, &table, widen);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, &table, renew);
    QObject::connect(table.verticalScrollBar(), &QScrollBar::valueChanged, &table, widen);
    QObject::connect(table.verticalScrollBar(), &QScrollBar::rangeChanged, &table, widen);
    // Sizes the rows already in view at once, allowing empty columns to hide.
    renew();
}

} // namespace ListColumnWidths
