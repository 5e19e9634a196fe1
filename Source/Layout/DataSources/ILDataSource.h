// The data one layout is rendered against: named values (the document, its client, the date, report
// sums ...) and typed rows (one per line item, tax, payment, summary line ...), with the number
// formatter for amounts of rows that have none of their own. Made empty for one rendering, filled once
// by a provider, read once by the layout resolver. The rendering thread only.
#pragma once

#include "Layout/DataSources/ILDataSourceProtocol.h"
#include "Platform/Foundation/DecimalFormatter.h"

#include <QList>
#include <QVariantMap>

#include <memory>

class ILDataSource : public ILDataSourceProtocol
{
public:
    ILDataSource() = default;
    ILDataSource(const ILDataSource &) = delete;
    ILDataSource &operator=(const ILDataSource &) = delete;

    static std::unique_ptr<ILDataSource> dataSource() { return std::make_unique<ILDataSource>(); }

    const std::shared_ptr<const DecimalFormatter> &numberFormatter() const { return m_numberFormatter; }
    void setNumberFormatter(std::shared_ptr<const DecimalFormatter> formatter)
    {
        m_numberFormatter = std::move(formatter);
    }
    const QVariantMap &values() const { return m_values; }
    void setValues(const QVariantMap &values) { m_values = values; }
    const QList<std::shared_ptr<ILDataSourceRow>> &rows() const { return m_rows; }
    void setRows(const QList<std::shared_ptr<ILDataSourceRow>> &rows) { m_rows = rows; }

    // A null value removes the key.
    void addValue(const QVariant &value, const QString &key);
    // Appends a row and answers it, so that the caller can give it a number formatter.
    std::shared_ptr<ILDataSourceRow> addRowWithID(const QString &rowID, const QVariantMap &values, qint32 type);
    std::shared_ptr<ILDataSourceRow> addItemRowWithID(const QString &rowID, const QVariantMap &values);
    std::shared_ptr<ILDataSourceRow> addSummaryRowWithID(const QString &rowID);

    void getLayoutValues(QVariantMap &values) const override;
    void getLayoutRows(QList<std::shared_ptr<ILDataSourceRow>> &rows) const override;

private:
    std::shared_ptr<const DecimalFormatter> m_numberFormatter;
    QVariantMap m_values;
    QList<std::shared_ptr<ILDataSourceRow>> m_rows;
};
