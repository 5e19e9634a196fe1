/*
 * Defines the "Pagebreak" row ID and a constructor storing ID, objects and type; the formatter
 * starts null.
 */
#include "Layout/DataSources/ILDataSourceRow.h"

const QString ILDataSourceRow::kPagebreakRowID = QStringLiteral("Pagebreak");

ILDataSourceRow::ILDataSourceRow(const QString &rowID, const QVariantMap &objects, qint32 type)
    : m_rowID(rowID)
    , m_objects(objects)
    , m_type(type)
{ }
