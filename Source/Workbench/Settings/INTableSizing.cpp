#include "Workbench/Settings/INTableSizing.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

void INTableSizing::fitColumnsToContents(QTableView *table, int maxRows)
{
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    header->setResizeContentsPrecision(maxRows);
    // Qt measures the columns again only when a cell changes, not when rows come or go: measure once per
    // turn of the event loop after such a change.
    auto *fitColumns = new QTimer(header);
    fitColumns->setSingleShot(true);
    fitColumns->setInterval(0);
    // The header's own (protected) resize keeps the last column stretched, resizeSections(mode) would not.
    QObject::connect(fitColumns, &QTimer::timeout, header, [header] { QMetaObject::invokeMethod(header, "resizeSections"); });
    const auto refit = [fitColumns] { fitColumns->start(); };
    QAbstractItemModel *model = table->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, fitColumns, refit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, fitColumns, refit);
    QObject::connect(model, &QAbstractItemModel::modelReset, fitColumns, refit);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, fitColumns, refit);
}

void INTableSizing::keepRowsInSight(QTableView *table, int rows)
{
    const int frame = 2 * table->frameWidth();
    const int header = table->horizontalHeader()->isHidden() ? 0 : table->horizontalHeader()->sizeHint().height();
    table->setMinimumHeight(frame + header + rows * table->verticalHeader()->defaultSectionSize()
                            + table->horizontalScrollBar()->sizeHint().height());
}
