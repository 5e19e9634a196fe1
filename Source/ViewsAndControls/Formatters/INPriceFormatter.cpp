/*
 * Writes and reads prices through two locale formatters. The number formatter has fixed fraction
 * digits and does the actual formatting and parsing. The currency-style formatter is consulted
 * only for its currency code and symbol. Parsing lets cleanedText strip that decoration and the
 * sign, hands the rest to the number formatter, then applies the sign.
 */
#include "ViewsAndControls/Formatters/INPriceFormatter.h"

#include "Additions/DecimalAdditions.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/Foundation/StringTables.h"

#include <QLocale>

namespace {

constexpr QChar kMinusSign = QChar(0x2212);

// Besides ordinary white space, the no-break space and the narrow no-break space, which some
// locales use between digit groups, are skipped.
bool isSpace(QChar c)
{
    return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F);
}

// Characters a price may hold besides digits: signs, separators (the apostrophes of Swiss grouping).
bool isAllowed(QChar c)
{
    static const QString allowed = QStringLiteral("-',.\u2019");
    return c.isDigit() || allowed.contains(c);
}

} // namespace

INPriceFormatter::INPriceFormatter(const QString &localeIdentifier, const QString &currencyCode)
{
    // Both formatters are created here, and the other methods dereference them without a check;
    // with no currency code given, the currency formatter keeps its locale's currency.
    setupFormatter(localeIdentifier.isEmpty() ? QLocale().name() : localeIdentifier);
    if (!currencyCode.isEmpty())
        setCurrencyCode(currencyCode);
}

INPriceFormatter::~INPriceFormatter() = default;

void INPriceFormatter::setupFormatter(const QString &localeIdentifier)
{
    m_numberFormatter = std::make_unique<DecimalFormatter>(localeIdentifier);
    m_numberFormatter->setMinimumFractionDigits(kDefaultFractionDigits);
    m_numberFormatter->setMaximumFractionDigits(kDefaultFractionDigits);
    m_currencyFormatter = std::make_unique<DecimalFormatter>(localeIdentifier, DecimalFormatter::Style::Currency);
}

void INPriceFormatter::setFractionDigits(int minimum, int maximum)
{
    m_numberFormatter->setMinimumFractionDigits(minimum);
    m_numberFormatter->setMaximumFractionDigits(maximum);
}

void INPriceFormatter::setCurrencyCode(const QString &code)
{
    m_currencyFormatter->setCurrencyCode(code);
}

QString INPriceFormatter::stringForObjectValue(const QVariant &value) const
{
    const Decimal number = DecimalAdditions::decimalFromValue(value);
    return number.isNaN() ? QString() : m_numberFormatter->toString(number);
}

std::optional<QString> INPriceFormatter::cleanedText(const QString &text, bool *negative) const
{
    QString rest = text.trimmed();
    *negative = false;
    // Accounting parentheses mark a negative amount: "(12.50)" leaves "12.50" with *negative
    // already true, so a minus inside the parentheses counts as a second sign and is refused.
    if (rest.size() >= 2 && rest.startsWith(u'(') && rest.endsWith(u')')) {
        *negative = true;
        rest = rest.mid(1, rest.size() - 2);
    }
    // The currency's own marks go; its code before its symbol, since a symbol may be part of a code.
    for (const QString &mark : {m_currencyFormatter->currencyCode(), m_currencyFormatter->currencySymbol()}) {
        if (!mark.isEmpty())
            rest.replace(mark, QString(), Qt::CaseInsensitive);
    }
    QString cleaned;
    for (const QChar c : std::as_const(rest)) {
        if (isSpace(c))
            continue;
        if (c == kMinusSign || c == u'-') {
            // One sign, before the digits or after them ("12.50-"); a second one makes no price.
            if (*negative)
                return std::nullopt;
            *negative = true;
            continue;
        }
        if (!isAllowed(c))
            return std::nullopt;
        // Typographic and straight apostrophes are replaced with the number formatter's own
        // grouping separator, so Swiss grouping such as "1’234.50" parses in any locale; every
        // other allowed character passes unchanged.
        cleaned.append(c == QChar(0x2019) || c == u'\'' ? m_numberFormatter->groupingSeparator() : QString(c));
    }
    return cleaned;
}

bool INPriceFormatter::getObjectValue(QVariant *value, const QString &text, QString *errorDescription) const
{
    const auto fail = [&] {
        if (errorDescription)
            *errorDescription = localizedAppString(QStringLiteral("Please enter a price, such as %1."))
                                    .arg(m_numberFormatter->toString(Decimal::fromString(u"12.50")));
        return false;
    };
    // Text of only white space is a valid null value, not an error.
    if (text.trimmed().isEmpty()) {
        if (value)
            *value = QVariant();
        return true;
    }
    bool negative = false;
    const std::optional<QString> cleaned = cleanedText(text, &negative);
    // Text that was only decoration, such as "CHF" or "-", cleans to nothing and is refused.
    if (!cleaned || cleaned->isEmpty())
        return fail();
    bool ok = false;
    const Decimal number = m_numberFormatter->fromString(*cleaned, &ok);
    if (!ok)
        return fail();
    if (value)
        *value = QVariant::fromValue(negative ? -number : number);
    return true;
}
