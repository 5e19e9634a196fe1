/*
 * Reads each string table on first use, under a mutex. The first lookup reads the table's base
 * JSON file and each language folder's file, merges them and caches the result; later lookups read
 * only the cache. Language folders come from the given or interface languages, each followed by
 * its base language.
 */
#include "Platform/Foundation/StringTables.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

// Reads one table file; a missing or malformed file is an empty table (the key then shows through).
QHash<QString, QString> readTable(const QString &path)
{
    QHash<QString, QString> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return table;
    // Only string values are kept; other values and a document that is not an object add nothing.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
    }
    return table;
}

QStringList languageFolders(QStringList languages)
{
    if (languages.isEmpty())
        languages = QLocale().uiLanguages();
    QStringList folders;
    for (const QString &language : languages) {
        // For example, "de-CH" gives "de_CH" then "de", and a later "de" is not added twice.
        QString name = language;
        name.replace(u'-', u'_');
        if (!folders.contains(name))
            folders.append(name);
        const QString base = name.section(u'_', 0, 0);
        if (!folders.contains(base))
            folders.append(base);
    }
    return folders;
}

} // namespace

StringTables::StringTables(QString root, QStringList languages)
    : m_root(std::move(root))
    , m_languages(languageFolders(std::move(languages)))
{
}

StringTables &StringTables::shared()
{
    static StringTables tables(QStringLiteral(":/Strings"));
    return tables;
}

QString StringTables::applicationName()
{
    return QStringLiteral("Ambrel");
}

QString StringTables::localizedString(const QString &key, const QString &table) const
{
    std::lock_guard lock(m_mutex);
    return tableLocked(table).value(key, key);
}

bool StringTables::contains(const QString &key, const QString &table) const
{
    std::lock_guard lock(m_mutex);
    return tableLocked(table).contains(key);
}

const QHash<QString, QString> &StringTables::tableLocked(const QString &table) const
{
    auto found = m_tables.constFind(table);
    if (found != m_tables.constEnd())
        return *found;
    // The most preferred language wins, then the English overrides.
    QHash<QString, QString> merged = readTable(m_root + u'/' + table + QStringLiteral(".json"));
    // Reverse order inserts the least preferred language first, so each more preferred file
    // overwrites it. With de_CH and de, the de_CH text wins.
    for (auto language = m_languages.crbegin(); language != m_languages.crend(); ++language)
        merged.insert(readTable(m_root + u'/' + *language + u'/' + table + QStringLiteral(".json")));
    // The returned reference is used only while the caller still holds the lock.
    return *m_tables.insert(table, merged);
}

QString localizedAppString(const QString &key, const QString &comment)
{
    Q_UNUSED(comment);
    QString text = StringTables::shared().localizedString(key);
    // The name is put in after lookup, so translated texts may carry "$AppName" too.
    text.replace(QLatin1String("$AppName"), StringTables::applicationName());
    return text;
}
