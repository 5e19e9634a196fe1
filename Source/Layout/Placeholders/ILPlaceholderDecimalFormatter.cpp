/*
 * Formats numbers for placeholders as decimals or currency amounts. The constructor copies locale,
 * currency and fraction digits from the rendering's number formatter. recipeFor turns the
 * placeholder's options into a Recipe, and formatterWithRecipe finds or builds the matching
 * DecimalFormatter in a cache keyed by that recipe; the cache is shared with other formatters when
 * a Formatters object is passed. stringFromValue formats the number and, for a currency format of
 * the placeholder's own, places the text into that format together with the currency's code and
 * symbol.
 */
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
    // For example, -2 becomes 0, and a scale above kMaxDigits becomes kMaxDigits.
    return int(qBound<qint64>(qint64(0), scale, qint64(Decimal::kMaxDigits)));
}

} // namespace

ILPlaceholderDecimalFormatter::Formatters::Formatters() = default;
ILPlaceholderDecimalFormatter::Formatters::~Formatters() = default;

ILPlaceholderDecimalFormatter::ILPlaceholderDecimalFormatter(const DecimalFormatter *numberFormatter,
                                                             Formatters *formatters)
    : m_formatters(formatters)
{
    // Without a formatter the copied fields stay empty and m_hasNumberFormatter stays false, which
    // makes copyInStyle fall back to the current locale.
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
    // Each pair holds the grouping separator first, then the decimal separator.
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

const DecimalFormatter &ILPlaceholderDecimalFormatter::formatterWithRecipe(const Recipe &recipe) const
{
    // Uses the shared cache when one was given, otherwise a private one made on first use;
    // m_ownFormatters is mutable so that this works from const calls.
    Formatters *formatters = m_formatters;
    if (!formatters) {
        if (!m_ownFormatters)
            m_ownFormatters = std::make_unique<Formatters>();
        formatters = m_ownFormatters.get();
    }
    // A null separator ("the locale's") and an empty one (none) are different recipes.
    const auto separator = [](const QString &text) { return text.isNull() ? QStringLiteral("-") : u'+' + text; };
    // The fields are joined with a control character, so that neighbouring fields stay apart in
    // the key.
    const QString key = QStringList { recipe.localeIdentifier,
                                      QString::number(int(recipe.style)),
                                      recipe.currencyCode,
                                      separator(recipe.decimalSeparator),
                                      separator(recipe.groupingSeparator),
                                      QString::number(recipe.minimumFractionDigits),
                                      QString::number(recipe.maximumFractionDigits) }
                            .join(QChar(0x1f));
    // For a new key, operator[] inserts an empty pointer that is filled below; the hash owns the
    // formatter, so the returned reference stays usable while the cache lives.
    std::shared_ptr<const DecimalFormatter> &formatter = formatters->m_formatters[key];
    if (!formatter) {
        auto made = std::make_shared<DecimalFormatter>(recipe.localeIdentifier, recipe.style);
        // An empty currency code, null separators and negative digit counts leave the style's
        // defaults in place.
        if (!recipe.currencyCode.isEmpty())
            made->setCurrencyCode(recipe.currencyCode);
        if (!recipe.decimalSeparator.isNull())
            made->setDecimalSeparator(recipe.decimalSeparator);
        if (!recipe.groupingSeparator.isNull())
            made->setGroupingSeparator(recipe.groupingSeparator);
        if (recipe.minimumFractionDigits >= 0)
            made->setMinimumFractionDigits(recipe.minimumFractionDigits);
        if (recipe.maximumFractionDigits >= 0)
            made->setMaximumFractionDigits(recipe.maximumFractionDigits);
        formatter = std::move(made);
    }
    return *formatter;
}

ILPlaceholderDecimalFormatter::Recipe ILPlaceholderDecimalFormatter::copyInStyle(DecimalFormatter::Style style) const
{
    // With nothing to copy, the default recipe is returned: decimal style of the current locale,
    // whatever style was asked for.
    if (!m_hasNumberFormatter)
        return {};
    Recipe copy;
    copy.localeIdentifier = m_localeIdentifier;
    copy.style = style;
    copy.currencyCode = m_currencyCode;
    // Only the currency style takes the copied fraction digits; the decimal style keeps -1 here
    // and gets the placeholder's scales in recipeFor.
    if (style == DecimalFormatter::Style::Currency) {
        // The document currency shows the digits its rounding asks for.
        copy.minimumFractionDigits = m_minimumFractionDigits;
        copy.maximumFractionDigits = m_maximumFractionDigits;
    }
    return copy;
}

ILPlaceholderDecimalFormatter::Recipe ILPlaceholderDecimalFormatter::recipeFor(const ILPlaceholder &placeholder) const
{
    // The document-currency case returns at once, so the placeholder's own scales never apply to
    // it.
    if (placeholder.decimalDisplayType() == 1 && placeholder.currencyType() == 0)
        return copyInStyle(DecimalFormatter::Style::Currency);

    Recipe recipe;
    if (placeholder.decimalType() == 0) {
        recipe = copyInStyle(DecimalFormatter::Style::Decimal);
    } else if (placeholder.decimalType() == ILPlaceholder::kCustomDecimalType) {
        // Own separators: a null separator keeps the en_US one, and an empty one writes no
        // separator at all.
        recipe.localeIdentifier = kOwnSeparatorsLocale;
        recipe.decimalSeparator = placeholder.decimalSep();
        recipe.groupingSeparator = placeholder.decimalGrp();
    } else if (const auto [grouping, decimal] = presetSeparators(placeholder.decimalType()); !decimal.isNull()) {
        recipe.localeIdentifier = kOwnSeparatorsLocale;
        recipe.decimalSeparator = decimal;
        recipe.groupingSeparator = grouping;
    }
    // A type matching no branch keeps the default recipe, the current locale's decimal style.
    // Every case except the document currency takes the placeholder's scales.
    const int minimum = boundedScale(placeholder.decimalMinScale());
    recipe.minimumFractionDigits = minimum;
    // The maximum is never below the minimum: scales of 2 and 1 give 2 and 2.
    recipe.maximumFractionDigits = qMax(minimum, boundedScale(placeholder.decimalMaxScale()));
    return recipe;
}

QString ILPlaceholderDecimalFormatter::stringFromValue(const QVariant &value, const ILPlaceholder &placeholder,
                                                       Error *error) const
{
    if (!KeyValue::isNumber(value))
        return {};
    const Decimal number = ValueComparison::toDecimal(value);
    QString text = formatterWithRecipe(recipeFor(placeholder)).toString(number);

    // A currency format of the placeholder's own wraps the number; it applies only where the placeholder
    // shows a currency amount.
    if (placeholder.decimalDisplayType() == 1 && placeholder.currencyType() == ILPlaceholder::kCustomCurrencyType
        && !placeholder.currencyFormat().isEmpty()) {
        // The number text comes from recipeFor's recipe, while the code and symbol come from the
        // currency-style copy; the format's code, symbol and number tokens are replaced by these
        // three values.
        const DecimalFormatter &currency = formatterWithRecipe(copyInStyle(DecimalFormatter::Style::Currency));
        VQTokenResolver resolver;
        resolver.addValue(currency.currencyCode(), QStringLiteral("code"));
        resolver.addValue(currency.currencySymbol(), QStringLiteral("symbol"));
        resolver.addValue(text, QStringLiteral("number"));
        text = resolver.resolveComposedString(placeholder.currencyFormat(), error);
    }
    return text;
}
