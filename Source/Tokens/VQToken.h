// One token of a composed token string: the code of the value it stands for and the name of the group
// it can be swapped within. A plain value, carried in QVariant inside parsed token texts; safe on any
// thread (the title look-up function is set at start-up only).
#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class ArchiveClassRegistry;
class VQTokenGroup;

class VQToken
{
public:
    // Looks a key up in a string table ("KeyPathTitles", "PlaceholderTitles") and answers the key itself
    // when the table has no entry.
    using TitleLookup = std::function<QString(const QString &table, const QString &key)>;

    VQToken() = default;
    explicit VQToken(QString tokenCode, QString tokenGroupName = QString());

    const QString &tokenCode() const { return m_tokenCode; }
    void setTokenCode(const QString &tokenCode) { m_tokenCode = tokenCode; }
    // A null string when the token belongs to no group.
    const QString &tokenGroupName() const { return m_tokenGroupName; }
    void setTokenGroupName(const QString &tokenGroupName) { m_tokenGroupName = tokenGroupName; }

    // The title shown to users for a code: a sample date for "date_" codes, the counter's title with
    // its width as "(001)" for counters, otherwise the code's key-path title.
    static QString tokenTitleForCode(const QString &code);
    QString tokenTitle() const { return tokenTitleForCode(m_tokenCode); }
    // The registered group named by tokenGroupName, or null.
    std::shared_ptr<const VQTokenGroup> tokenGroup() const;

    // Replaces the look-up in the application's string tables (tests install fixed tables); a null
    // function restores the application's tables.
    static void setTitleLookup(TitleLookup lookup);

    // Parts of a parsed token text are QVariants holding a QString or a VQToken.
    static bool isToken(const QVariant &part);
    QVariant toVariant() const;

    // Archive keys.
    static const QString kTokenCodeKey; // "tokenCode"
    static const QString kTokenGroupNameKey; // "tokenGroupName"
    static const QString kArchiveClassName; // "VQToken"

    // Makes tokens archivable in `registry` as objects of class "VQToken" with the two keys above, so
    // that parsed token texts (lists of strings and tokens) travel in keyed archives, as on the
    // pasteboard. Decoding refuses a token whose code is missing or no token code a text can hold.
    static void registerArchiveClasses(ArchiveClassRegistry &registry);

    bool operator==(const VQToken &other) const = default;

private:
    QString m_tokenCode;
    QString m_tokenGroupName;
};

Q_DECLARE_METATYPE(VQToken)
