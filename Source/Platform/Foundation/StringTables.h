// The application's string tables: the default table ("Localizable"), "Internal", "KeyPathTitles" and
// "PlaceholderTitles". The English text is the key; a table maps it to the text of the user's language.
// Tables are JSON objects at "<root>/<Table>.json" (English overrides) and "<root>/<language>/<Table>.json",
// read once on first use. The shared instance reads ":/Strings"; every method is safe from any thread.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>

class StringTables
{
public:
    static constexpr const char *kDefaultTable = "Localizable";

    // `languages` in order of preference ("de-CH", "de"); empty means the user's interface languages.
    explicit StringTables(QString root, QStringList languages = {});

    static StringTables &shared();
    // The application's name, put in place of "$AppName".
    static QString applicationName();

    // The text for `key` in `table`, or the key itself when no table has one.
    QString localizedString(const QString &key, const QString &table = QString::fromLatin1(kDefaultTable)) const;
    // Whether some file of `table` has a text for `key` (localizedString would not fall back to the key).
    bool contains(const QString &key, const QString &table) const;

private:
    const QHash<QString, QString> &tableLocked(const QString &table) const;

    QString m_root;
    QStringList m_languages;
    mutable std::mutex m_mutex;
    mutable QHash<QString, QHash<QString, QString>> m_tables; // merged per table name
};

// The text for `key` in the default table with every "$AppName" replaced by the application's name.
// The comment only helps translators; it has no effect.
QString localizedAppString(const QString &key, const QString &comment = {});
