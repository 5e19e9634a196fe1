/*
 * Keeps one rendering's named values and ordered rows and hands them to the layout resolver
 * through the protocol's two getters. A row is held by shared pointer, so the pointer addRowWithID
 * answers is the very object kept here, and a formatter set on it later is seen when rendering.
 */
#include "Layout/DataSources/ILDataSource.h"

#include "Platform/KeyValue/ValueComparison.h"

void ILDataSource::addValue(const QVariant &value, const QString &key)
{
    // A nil value takes the key out entirely, so getLayoutValues never reports it; a later non-nil
    // value for the same key puts it back.
    if (ValueComparison::isNil(value))
        m_values.remove(key);
    else
        m_values.insert(key, value);
}

std::shared_ptr<ILDataSourceRow> ILDataSource::addRowWithID(const QString &rowID, const QVariantMap &values,
                                                            qint32 type)
{
    auto row = std::make_shared<ILDataSourceRow>(rowID, values, type);
    // Rows with the same ID are all kept; the order of appending is the order rendering sees.
    m_rows.append(row);
    return row;
}

std::shared_ptr<ILDataSourceRow> ILDataSource::addItemRowWithID(const QString &rowID, const QVariantMap &values)
{
    return addRowWithID(rowID, values, ILDataSourceRow::Item);
}

std::shared_ptr<ILDataSourceRow> ILDataSource::addSummaryRowWithID(const QString &rowID)
{
    return addRowWithID(rowID, {}, ILDataSourceRow::Summary);
}

void ILDataSource::getLayoutValues(QVariantMap &values) const
{
    // Keys in `values` that this source lacks are kept.
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        values.insert(it.key(), it.value());
}

void ILDataSource::getLayoutRows(QList<std::shared_ptr<ILDataSourceRow>> &rows) const
{
    // The caller's list receives the same row objects, not copies.
    rows.append(m_rows);
}
