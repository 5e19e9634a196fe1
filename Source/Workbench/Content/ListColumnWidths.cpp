#include "Workbench/Content/ListColumnWidths.h"

#include "ViewsAndControls/Controllers/ArrangedColumn.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace ListColumnWidths {

int fitting(const QTableView &table, int column, const QString &sample)
{
    const QFontMetrics metrics(table.font());
    const int padding = 2 * metrics.averageCharWidth() + 8;
    const QString header = table.model() ? table.model()->headerData(column, Qt::Horizontal).toString() : QString();
    const int title = metrics.horizontalAdvance(header);
    return std::max(title + padding + metrics.averageCharWidth() * 2, metrics.horizontalAdvance(sample) + padding);
}

void fitColumns(QTableView &table, const QHash<int, QString> &samples, int stretched)
{
    QHeaderView *header = table.horizontalHeader();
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
        if (columns.at(column).identifier == stretched)
            rest = column;
        else
            sized.insert(column, samples.value(columns.at(column).identifier));
    }
    fitColumns(table, sized, rest);
}

} // namespace ListColumnWidths
