// Contact cards in the vCard format (versions 2.1, 3.0 and 4.0), the desktop's address-book exchange
// format: the reader takes the bytes of a ".vcf" file and answers its cards, each a list of properties
// with their parameters and unescaped values. No I/O, so it can be tested and fuzzed; safe on any thread.
//
// A line is "[group.]NAME[;PARAM[=VALUE[,VALUE]]]...:value"; a line that begins with a space or a tab
// continues the one before (folding). Values escape "\n" (line break), "\,", "\;" and "\\"; structured
// values (N, ADR) separate their components with unescaped ";". Version 2.1 parameters may stand alone
// ("TEL;CELL:") and values may be quoted-printable. Lines outside BEGIN:VCARD ... END:VCARD are ignored.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct VCardProperty
{
    QString group;
    QString name; // upper case: "TEL", "ADR"
    // Parameter names upper case; the values of TYPE, lower case, one per entry ("work", "cell").
    QList<std::pair<QString, QString>> parameters;
    QString rawValue; // as it stands in the file, escapes kept

    // The TYPE values, lower case; version 2.1's bare parameters count as types.
    QStringList types() const;
    bool hasType(const QString &type) const;
    // Whether the card marks it preferred (TYPE=pref or PREF=1).
    bool isPreferred() const;
    // The value unescaped.
    QString value() const;
    // The components of a structured value, each unescaped.
    QStringList components() const;
};

struct VCard
{
    QList<VCardProperty> properties;

    // The properties of that name, in the card's order.
    QList<VCardProperty> propertiesNamed(const QString &name) const;
};

namespace VCardReader {

// Files larger than this are refused whole: a contact card is a few kilobytes.
constexpr qsizetype kMaxBytes = 4 * 1024 * 1024;
// A card with more properties than this is cut there.
constexpr int kMaxPropertiesPerCard = 4096;

// The cards of the file, in order; empty for bytes that hold none (or too many).
QList<VCard> parse(const QByteArray &bytes);

} // namespace VCardReader
