#include "Additions/LocaleAdditions.h"

#include "Platform/Foundation/DecimalFormatter.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/ucurr.h>

namespace {

QString fromUnicode(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale icuLocale(const QString &identifier)
{
    return icu::Locale(identifier.toUtf8().constData());
}

icu::Locale displayLocale()
{
    return icuLocale(QLocale().name());
}

Decimal decimalFrom(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return Decimal(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Decimal::fromDouble(value.toDouble());
    case QMetaType::QString:
        return Decimal::fromString(value.toString());
    default:
        return Decimal(); // null formats as 0
    }
}

} // namespace

namespace LocaleAdditions {

QString currencyName(const Locale &locale)
{
    if (locale.currencyCode().isEmpty())
        return {};
    const QByteArray display = QLocale().name().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoiceFormat = false;
    int32_t length = 0;
    const UChar *name = ucurr_getName(reinterpret_cast<const UChar *>(locale.currencyCode().utf16()), display.constData(),
                                      UCURR_LONG_NAME, &isChoiceFormat, &length, &status);
    if (U_FAILURE(status) || !name)
        return locale.currencyCode();
    return QString(reinterpret_cast<const QChar *>(name), length);
}

QString countryName(const Locale &locale)
{
    icu::UnicodeString name;
    icuLocale(locale.identifier()).getDisplayCountry(displayLocale(), name);
    return fromUnicode(name);
}

QString langName(const Locale &locale)
{
    icu::UnicodeString name;
    icuLocale(locale.identifier()).getDisplayLanguage(displayLocale(), name);
    return fromUnicode(name);
}

QString currencyPreview(const Locale &locale)
{
    // The sample amount is read with "." whatever the locale.
    return currencyFromNumber(locale, QVariant::fromValue(Decimal::fromString(u"1234.56")));
}

QString currencyPreviewWithCountry(const Locale &locale)
{
    return QStringLiteral("%1 (%2)").arg(countryName(locale), currencyPreview(locale));
}

QString currencyFromNumber(const Locale &locale, const QVariant &number)
{
    const DecimalFormatter formatter(locale.identifier(), DecimalFormatter::Style::Currency);
    const Decimal value = decimalFrom(number);
    return formatter.toString(value.isNaN() ? Decimal() : value);
}

} // namespace LocaleAdditions
