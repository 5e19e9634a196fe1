#include "Layout/Placeholders/ILPlaceholderDecimalFormatter.h"

#include "Layout/Placeholders/ILPlaceholder.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Tokens/VQTokenResolver.h"

namespace {

// Own and preset separators replace the locale's; the rest of the notation (groups of three digits, the
// minus sign) is taken from a locale that groups every number, whatever the user's locale is.
const QString kOwnSeparatorsLocale = QStringLiteral("en_US");

// Scales outside this range come only from damaged files; they are held to what a Decimal can show.
int boundedScale(qint64 scale)
{
    return int(qBound<qint64>(qint64(0), scale, qint64(Decimal::kMaxDigits)));
}

} // namespace

ILPlaceholderDecimalFormatter::ILPlaceholderDecimalFormatter(const DecimalFormatter *numberFormatter)
{
    if (!numberFormatter)
        return;
    m_hasNumberFormatter = true;
    m_localeIdentifier = numberFormatter->localeIdentifier();
    m_currencyCode = numberFormatter->currencyCode();
    m_minimumFractionDigits = numberFormatter->minimumFractionDigits();
    m_maximumFractionDigits = numberFormatter->maximumFractionDigits();
}

QPair<QString, QString> ILPlaceholderDecimalFormatter::presetSeparators(qint64 decimalType)
{
    switch (decimalType) {
    case 1:
        return { QStringLiteral(","), QStringLiteral(".") };
    case 2:
        return { QStringLiteral(" "), QStringLiteral(".") };
    case 3:
        return { QStringLiteral(" "), QStringLiteral(",") };
    case 4:
        return { QStringLiteral("'"), QStringLiteral(",") };
    case 5:
        return { QStringLiteral("'"), QStringLiteral(".") };
    default:
        return {};
    }
}

std::unique_ptr<DecimalFormatter> ILPlaceholderDecimalFormatter::copyInStyle(DecimalFormatter::Style style) const
{
    if (!m_hasNumberFormatter)
        return std::make_unique<DecimalFormatter>();
    auto copy = std::make_unique<DecimalFormatter>(m_localeIdentifier, style);
    if (!m_currencyCode.isEmpty())
        copy->setCurrencyCode(m_currencyCode);
    if (style == DecimalFormatter::Style::Currency) {
        // The document currency shows the digits its rounding asks for.
        copy->setMinimumFractionDigits(m_minimumFractionDigits);
        copy->setMaximumFractionDigits(m_maximumFractionDigits);
    }
    return copy;
}

std::unique_ptr<DecimalFormatter> ILPlaceholderDecimalFormatter::formatterFor(const ILPlaceholder &placeholder) const
{
    if (placeholder.decimalDisplayType() == 1 && placeholder.currencyType() == 0)
        return copyInStyle(DecimalFormatter::Style::Currency);

    std::unique_ptr<DecimalFormatter> formatter;
    if (placeholder.decimalType() == 0) {
        formatter = copyInStyle(DecimalFormatter::Style::Decimal);
    } else if (placeholder.decimalType() == ILPlaceholder::kCustomDecimalType) {
        formatter = std::make_unique<DecimalFormatter>(kOwnSeparatorsLocale);
        formatter->setDecimalSeparator(placeholder.decimalSep());
        formatter->setGroupingSeparator(placeholder.decimalGrp());
    } else if (const auto [grouping, decimal] = presetSeparators(placeholder.decimalType()); !decimal.isNull()) {
        formatter = std::make_unique<DecimalFormatter>(kOwnSeparatorsLocale);
        formatter->setDecimalSeparator(decimal);
        formatter->setGroupingSeparator(grouping);
    } else {
        formatter = std::make_unique<DecimalFormatter>();
    }
    const int minimum = boundedScale(placeholder.decimalMinScale());
    formatter->setMinimumFractionDigits(minimum);
    formatter->setMaximumFractionDigits(qMax(minimum, boundedScale(placeholder.decimalMaxScale())));
    return formatter;
}

QString ILPlaceholderDecimalFormatter::stringFromValue(const QVariant &value, const ILPlaceholder &placeholder,
                                                       Error *error) const
{
    if (!KeyValue::isNumber(value))
        return {};
    const Decimal number = ValueComparison::toDecimal(value);
    QString text = formatterFor(placeholder)->toString(number);

    // A currency format of the placeholder's own wraps the number; it applies only where the placeholder
    // shows a currency amount.
    if (placeholder.decimalDisplayType() == 1 && placeholder.currencyType() == ILPlaceholder::kCustomCurrencyType
        && !placeholder.currencyFormat().isEmpty()) {
        const std::unique_ptr<DecimalFormatter> currency = copyInStyle(DecimalFormatter::Style::Currency);
        VQTokenResolver resolver;
        resolver.addValue(currency->currencyCode(), QStringLiteral("code"));
        resolver.addValue(currency->currencySymbol(), QStringLiteral("symbol"));
        resolver.addValue(text, QStringLiteral("number"));
        text = resolver.resolveComposedString(placeholder.currencyFormat(), error);
    }
    return text;
}
