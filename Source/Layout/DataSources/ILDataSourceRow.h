// One data row of a rendering: the ID of the row template that renders it (or "Pagebreak"), the objects
// its placeholders and scripts see while it is resolved, its type and the number formatter for its
// amounts. Made by a data source; the rendering thread only.
#pragma once

#include "Platform/Foundation/DecimalFormatter.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class ILDataSourceRow
{
public:
    enum Type {
        Item = 0, // placed while it fits
        Lead = 1, // at the top of a table, placed before the "Header" row
        Summary = 2, // at the top of a table, no "Header" row on that page
    };
    static const QString kPagebreakRowID; // "Pagebreak"

    ILDataSourceRow(const QString &rowID, const QVariantMap &objects, qint32 type);

    const QString &rowID() const { return m_rowID; }
    void setRowID(const QString &rowID) { m_rowID = rowID; }
    // The row's values by the names placeholders use ("item", "line", "payment" ...). A copy is kept.
    const QVariantMap &objects() const { return m_objects; }
    void setObjects(const QVariantMap &objects) { m_objects = objects; }
    qint32 type() const { return m_type; }
    void setType(qint32 type) { m_type = type; }
    // Null: the data source's formatter applies.
    const std::shared_ptr<const DecimalFormatter> &numberFormatter() const { return m_numberFormatter; }
    void setNumberFormatter(std::shared_ptr<const DecimalFormatter> formatter)
    {
        m_numberFormatter = std::move(formatter);
    }

private:
    QString m_rowID;
    QVariantMap m_objects;
    qint32 m_type = Item;
    std::shared_ptr<const DecimalFormatter> m_numberFormatter;
};
