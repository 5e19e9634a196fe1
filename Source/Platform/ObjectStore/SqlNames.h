// Names of tables, columns and indexes written into SQL text.
#pragma once

#include <QString>

// The name in double quotes with its own double quotes doubled: one identifier whatever it holds.
inline QString quotedSqlName(const QString &name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}
