// Helpers shared by the property-list and keyed-archive tests.
#pragma once

#include "TestData.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace ArchiveTestSupport {

inline QString dataPath(const QString &name)
{
    // The name is appended as-is to the archive fixture folder.
    return testDataPath(QStringLiteral("Platform/Archive/data/")) + name;
}

inline QByteArray readFixture(const QString &name)
{
    QFile file(dataPath(name));
    // An unreadable or missing fixture yields empty bytes, which the tests' own checks then
    // report.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace ArchiveTestSupport

#include <QDebug>
#include <ostream>

// Readable values in gtest messages.
inline void PrintTo(const QVariant &value, std::ostream *out)
{
    // Formats through QDebug, so gtest prints the variant's type and contents.
    QString text;
    QDebug(&text) << value;
    *out << text.toStdString();
}

// gtest picks PrintTo by exact type, so maps and lists get their own overloads that wrap
// themselves in a QVariant.
inline void PrintTo(const QVariantMap &value, std::ostream *out)
{
    PrintTo(QVariant(value), out);
}

inline void PrintTo(const QVariantList &value, std::ostream *out)
{
    PrintTo(QVariant(value), out);
}
