/*
 * Wraps one ICU NumberFormat, picked by style and locale, and keeps Decimals exact in both
 * directions. Printing passes Decimal's plain text to ICU's decimal-string overload. Parsing reads
 * ICU's result back as a decimal digit string, never a double. The constructor builds the format
 * and sets defaults. Setters and getters forward to that single format, and separator setters
 * replace symbols on a copy of its symbol table.
 */
#include "Platform/Foundation/DecimalFormatter.h"

#include "Platform/Foundation/IcuText.h"

#include <QLocale>

#include <unicode/decimfmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/parsepos.h>
#include <unicode/unistr.h>

#include <limits>

namespace {

using IcuText::fromUnicode;
using IcuText::toUnicode;

// Plain maps to ICU half-up, which rounds halves away from zero. Down maps to floor, Up to ceiling
// and Bankers to half-even.
icu::DecimalFormat::ERoundingMode icuRoundingMode(Decimal::RoundingMode mode)
{
    switch (mode) {
    case Decimal::RoundingMode::Plain:
        return icu::DecimalFormat::kRoundHalfUp;
    case Decimal::RoundingMode::Down:
        return icu::DecimalFormat::kRoundFloor;
    case Decimal::RoundingMode::Up:
        return icu::DecimalFormat::kRoundCeiling;
    case Decimal::RoundingMode::Bankers:
        return icu::DecimalFormat::kRoundHalfEven;
    }
    return icu::DecimalFormat::kRoundHalfUp;
}

} // namespace

class DecimalFormatter::Private
{
public:
    std::unique_ptr<icu::NumberFormat> format;
};

DecimalFormatter::DecimalFormatter(const QString &localeIdentifier, Style style)
    : m_localeIdentifier(localeIdentifier.isEmpty() ? QLocale().name() : localeIdentifier)
    , m_style(style)
    , d(std::make_unique<Private>())
{
    const icu::Locale locale(m_localeIdentifier.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    switch (style) {
    case Style::Decimal:
        d->format.reset(icu::NumberFormat::createInstance(locale, status));
        break;
    case Style::Currency:
        d->format.reset(icu::NumberFormat::createCurrencyInstance(locale, status));
        break;
    case Style::Percent:
        d->format.reset(icu::NumberFormat::createPercentInstance(locale, status));
        break;
    }
    // A format that still could not be created is replaced by the root locale's decimal style, so
    // every later method can dereference d->format.
    if (U_FAILURE(status) || !d->format) {
        // ICU falls back to root data for unknown locales; failing even that leaves the root decimal style.
        status = U_ZERO_ERROR;
        d->format.reset(icu::NumberFormat::createInstance(icu::Locale::getRoot(), status));
    }
    // Set explicitly because ICU's own default is half-even, while this class promises Plain by
    // default.
    setRoundingMode(Decimal::RoundingMode::Plain);
    // ICU's decimal style keeps 3 fraction digits by default, which would round 1.23456 to 1.235.
    // Raising the limit to 38 prints every digit a Decimal can hold. Currency and percent keep the
    // locale's limits.
    if (style == Style::Decimal)
        d->format->setMaximumFractionDigits(Decimal::kMaxDigits);
}

DecimalFormatter::~DecimalFormatter() = default;

void DecimalFormatter::setMinimumFractionDigits(int digits)
{
    d->format->setMinimumFractionDigits(digits);
}

void DecimalFormatter::setMaximumFractionDigits(int digits)
{
    d->format->setMaximumFractionDigits(digits);
}

void DecimalFormatter::setUsesGroupingSeparator(bool uses)
{
    d->format->setGroupingUsed(uses);
}

void DecimalFormatter::setCurrencyCode(const QString &code)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = toUnicode(code);
    // setCurrency needs a NUL-terminated UChar buffer. getTerminatedBuffer supplies one, valid
    // while `text` lives.
    d->format->setCurrency(text.getTerminatedBuffer(), status);
}

void DecimalFormatter::setRoundingMode(Decimal::RoundingMode mode)
{
    d->format->setRoundingMode(icuRoundingMode(mode));
}

static void setSymbols(icu::NumberFormat &format, const QString &text,
                       icu::DecimalFormatSymbols::ENumberFormatSymbol plain,
                       icu::DecimalFormatSymbols::ENumberFormatSymbol monetary)
{
    // Only a DecimalFormat carries a symbol table; any other NumberFormat is left as it is.
    auto *decimalFormat = dynamic_cast<icu::DecimalFormat *>(&format);
    if (!decimalFormat)
        return;
    icu::DecimalFormatSymbols symbols(*decimalFormat->getDecimalFormatSymbols());
    // Both the plain and the monetary symbol are replaced, so the chosen separator shows in every
    // style.
    symbols.setSymbol(plain, toUnicode(text));
    symbols.setSymbol(monetary, toUnicode(text));
    decimalFormat->setDecimalFormatSymbols(symbols);
}

void DecimalFormatter::setDecimalSeparator(const QString &separator)
{
    setSymbols(*d->format, separator, icu::DecimalFormatSymbols::kDecimalSeparatorSymbol,
               icu::DecimalFormatSymbols::kMonetarySeparatorSymbol);
}

void DecimalFormatter::setGroupingSeparator(const QString &separator)
{
    setSymbols(*d->format, separator, icu::DecimalFormatSymbols::kGroupingSeparatorSymbol,
               icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol);
}

int DecimalFormatter::minimumFractionDigits() const
{
    return d->format->getMinimumFractionDigits();
}

int DecimalFormatter::maximumFractionDigits() const
{
    return d->format->getMaximumFractionDigits();
}

QString DecimalFormatter::toString(const Decimal &value) const
{
    icu::UnicodeString result;
    UErrorCode status = U_ZERO_ERROR;
    // NaN goes through the double overload, so ICU prints the locale's NaN symbol. The text "NaN"
    // is not a decimal number ICU could read.
    if (value.isNaN()) {
        d->format->format(std::numeric_limits<double>::quiet_NaN(), result);
        return fromUnicode(result);
    }
    // Decimal::toString gives ASCII digits, '-' and '.', with no exponent, so Latin-1 loses
    // nothing. If ICU rejects the text, that plain text is returned.
    const QByteArray digits = value.toString().toLatin1();
    d->format->format(icu::StringPiece(digits.constData(), digits.size()), result, nullptr, status);
    if (U_FAILURE(status))
        return value.toString();
    return fromUnicode(result);
}

Decimal DecimalFormatter::fromString(QStringView text, bool *ok) const
{
    if (ok)
        *ok = false;
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return Decimal::notANumber();
    const icu::UnicodeString source = toUnicode(trimmed);
    icu::Formattable result;
    icu::ParsePosition position(0);
    d->format->parse(source, result, position);
    // The whole trimmed text must be consumed. For "12abc", parsing stops at index 2 of 5, and the
    // result is NaN.
    if (position.getIndex() != source.length() || position.getErrorIndex() >= 0)
        return Decimal::notANumber();
    UErrorCode status = U_ZERO_ERROR;
    // ICU hands back the parsed number as decimal text. Decimal::fromString reads it exactly, with
    // no rounding through a double.
    const icu::StringPiece number = result.getDecimalNumber(status);
    if (U_FAILURE(status))
        return Decimal::notANumber();
    bool parsed = false;
    const Decimal value = Decimal::fromString(QString::fromLatin1(number.data(), number.size()), &parsed);
    // *ok follows Decimal's own parse, which can still fail on ICU's text.
    if (ok)
        *ok = parsed;
    return value;
}

static QString symbol(const icu::NumberFormat &format, icu::DecimalFormatSymbols::ENumberFormatSymbol which)
{
    const auto *decimalFormat = dynamic_cast<const icu::DecimalFormat *>(&format);
    if (!decimalFormat)
        return {};
    return fromUnicode(decimalFormat->getDecimalFormatSymbols()->getConstSymbol(which));
}

QString DecimalFormatter::decimalSeparator() const
{
    // The currency style reads the monetary symbols, the other styles the plain ones. Because the
    // setters write both, either getter returns a user-chosen separator.
    return symbol(*d->format, m_style == Style::Currency ? icu::DecimalFormatSymbols::kMonetarySeparatorSymbol
                                                         : icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
}

QString DecimalFormatter::groupingSeparator() const
{
    return symbol(*d->format, m_style == Style::Currency ? icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol
                                                         : icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
}

QString DecimalFormatter::currencySymbol() const
{
    return symbol(*d->format, icu::DecimalFormatSymbols::kCurrencySymbol);
}

QString DecimalFormatter::currencyCode() const
{
    // getCurrency returns the ISO 4217 code the format is set to, as a UChar string.
    return IcuText::fromUChars(d->format->getCurrency());
}
