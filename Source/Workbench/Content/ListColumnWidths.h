// Widths of a pane's list columns that read whole: a column is sized for its title and a sample of its
// widest usual value, so a short column (a number, a status, an amount) is never cut.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

struct ArrangedColumn;
class QTableView;

namespace ListColumnWidths {

// The width that shows the column's title (with room for the sort indicator) and `sample` whole in the
// table's font.
int fitting(const QTableView &table, int column, const QString &sample);

// Sizes each column of `samples` (column → sample) with `fitting`, and lets column `stretched` take the
// width they leave.
void fitColumns(QTableView &table, const QHash<int, QString> &samples, int stretched);
// The same by the columns' identifiers: every column of `columns` but `stretched` sized for its title and
// its sample in `samples` (its title alone without one), the column `stretched` taking the rest.
void fitColumns(QTableView &table, const QList<ArrangedColumn> &columns, const QHash<QString, QString> &samples,
                const QString &stretched);

// The first and last row the table shows, or can show once laid out (before its first layout its
// viewport is smaller than the window lets it be); {0, -1} without rows.
std::pair<int, int> rowsInView(const QTableView &table);

// The width the shown columns take when the rows in view read whole: the columns that stretch, which share
// their room evenly, each as wide as the widest title or value in view of any of them needs; every other
// column as wide as it is.
int wholeWidth(const QTableView &table);

// Keeps `columns` as wide as the values of the rows in view need, and at least as their titles (with room
// for the sort indicator where it shows): they widen as rows change, scroll into view, the view grows or
// the list is sorted by them, and never narrow, so that a column does not jump under the reader. Those of
// them in `hiddenWhileEmpty` are hidden while every row in view shows them empty (a draft's number), and
// leave their room to the columns that have something to show; one shown stays shown until the list is
// reset or rearranged, so that it does not come and go while the list scrolls. The table's model must be
// set.
void keepShownValuesWhole(QTableView &table, const QList<int> &columns, const QList<int> &hiddenWhileEmpty = {});

} // namespace ListColumnWidths
