/*
 * Translates stored values to the texts the interchange file uses and back, and fixes the order of
 * the root's groups. Each pair of functions reads one switch or table in both directions. Readers
 * map unknown text to a fixed fallback (-1, 0, nullopt, "monthly" or an empty string), so a value
 * does not always survive a round trip.
 */
#include "Interchange/XML/XMLInterchangeFormat.h"

#include "Model/Entities/MOLineItem.h"

namespace XMLInterchangeFormat {

const char *const kNamespace = "http://morvanta.com/ambrel/interchange/3";
const char *const kRoot = "objects";

const QStringList &groupOrder()
{
    // Built once on first use as a function-local static, so every caller shares one list.
    static const QStringList order = {
        QStringLiteral("currency"), QStringLiteral("clientGroup"), QStringLiteral("taxGroup"),
        QStringLiteral("taxRule"), QStringLiteral("itemGroup"), QStringLiteral("client"),
        QStringLiteral("project"), QStringLiteral("catalog"), QStringLiteral("item"),
        QStringLiteral("entryType"), QStringLiteral("entry"),
    };
    return order;
}

int groupIndex(const QString &elementName)
{
    // indexOf gives -1 for a name not in the list.
    return int(groupOrder().indexOf(elementName));
}

QString taxModeText(int mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("net");
    case 1:
        return QStringLiteral("1st");
    case 2:
        return QStringLiteral("1st+2nd");
    default:
        // Any mode outside 0–2 is written as "none", which taxModeFromText reads as -1: for
        // example, 5 → "none" → -1.
        return QStringLiteral("none");
    }
}

int taxModeFromText(const QString &text)
{
    if (text == u"net")
        return 0;
    if (text == u"1st")
        return 1;
    if (text == u"1st+2nd")
        return 2;
    return -1;
}

QString salutationText(int salutation)
{
    switch (salutation) {
    case 1:
        return QStringLiteral("female");
    case 2:
        return QStringLiteral("company");
    // 0 and every unknown number become "male".
    default:
        return QStringLiteral("male");
    }
}

QString stockModifierText(int modifier)
{
    // Only the sign is kept: -7 → "decrease", which reads back as -1.
    if (modifier < 0)
        return QStringLiteral("decrease");
    if (modifier > 0)
        return QStringLiteral("increase");
    // 0 gives a null string, so nothing is written.
    return {};
}

int stockModifierFromText(const QString &text)
{
    if (text == u"increase")
        return 1;
    if (text == u"decrease")
        return -1;
    return 0;
}

QString balanceTypeText(int balanceType)
{
    switch (balanceType) {
    case 1:
        return QStringLiteral("debit");
    case -1:
        return QStringLiteral("credit");
    case 0:
        return QStringLiteral("none");
    default:
        return {};
    }
}

std::optional<int> balanceTypeFromText(const QString &text)
{
    if (text == u"none")
        return 0;
    if (text == u"credit")
        return -1;
    if (text == u"debit")
        return 1;
    // Unknown text gives nullopt rather than 0, so it stays distinct from "none".
    return std::nullopt;
}

namespace {

struct Pair
{
    const char16_t *stored;
    const char16_t *written;
};

// Each pair holds the stored mode and its file text, and both lookups scan the pairs in order.
constexpr Pair kRecurring[] = {{u"daily", u"day"}, {u"weekly", u"week"}, {u"monthly", u"month"}, {u"yearly", u"year"}};

const QList<std::pair<QString, QString>> &lineElements()
{
    static const QList<std::pair<QString, QString>> elements = {
        {MOLineItem::kItem, QStringLiteral("lineItem")},     {MOLineItem::kTitle, QStringLiteral("title")},
        {MOLineItem::kSubtotal, QStringLiteral("subtotal")}, {MOLineItem::kNote, QStringLiteral("note")},
        {MOLineItem::kPagebreak, QStringLiteral("pagebreak")},
        {MOLineItem::kAdditionalCost, QStringLiteral("additionalCost")},
    };
    return elements;
}

} // namespace

QString recurringModeText(const QString &mode)
{
    for (const Pair &pair : kRecurring) {
        if (mode == pair.stored)
            return QString::fromUtf16(pair.written);
    }
    return {};
}

QString recurringModeFromText(const QString &text)
{
    for (const Pair &pair : kRecurring) {
        if (text == pair.written)
            return QString::fromUtf16(pair.stored);
    }
    // Unknown or empty text falls back to monthly.
    return QStringLiteral("monthly");
}

QString lineElementForType(const QString &lineType)
{
    // The first matching pair wins in either direction.
    for (const auto &[type, element] : lineElements()) {
        if (type == lineType)
            return element;
    }
    return {};
}

QString lineTypeForElement(const QString &elementName)
{
    for (const auto &[type, element] : lineElements()) {
        if (element == elementName)
            return type;
    }
    return {};
}

bool boolFromText(const QString &text)
{
    // The text is walked by hand rather than parsed as a number. " -007" skips the space, sign and
    // zeros and stops on 7, so it is true. "0", "00" and "" run out and are false. "+0.5" stops on
    // "." and is false, and "false" stops on f and is false.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

} // namespace XMLInterchangeFormat
