// Writes a number as a decimal or a currency amount by the placeholder's options, starting from the
// number formatter of the row or data source being rendered (normally the document currency's). It keeps
// its own copy of that formatter's locale, currency and fraction digits, so nothing it sets reaches the
// formatter the rendering shares. One thread at a time.
//
// Which formatter writes the number:
//   | display          | decimalType   | formatter                                               | scale      |
//   |------------------|---------------|---------------------------------------------------------|------------|
//   | currency, type 0 | any           | the copy, currency style (its locale, code and digits)  | the copy's |
//   | number, or       | 0             | the copy, decimal style (its locale's separators)       | own        |
//   | currency, own    | -1            | decimal style, own separators, groups of three          | own        |
//   | format (type -1) | 1 to 5        | decimal style, preset separators, groups of three       | own        |
//   |                  | other         | current locale, decimal style                           | own        |
// Without a row or data-source formatter the copy is the current locale's decimal style.
#pragma once

#include "Layout/Placeholders/ILPlaceholderFormatter.h"
#include "Platform/Foundation/DecimalFormatter.h"

#include <QHash>

#include <memory>

class ILPlaceholderDecimalFormatter : public ILPlaceholderFormatter
{
public:
    // The number formatters that decimal formatters set up, kept by what they were set up from. A
    // rendering keeps one for all its placeholders, so each kind of number is set up once, not once per
    // value. One thread at a time.
    class Formatters
    {
    public:
        Formatters();
        ~Formatters();
        Formatters(const Formatters &) = delete;
        Formatters &operator=(const Formatters &) = delete;

    private:
        friend class ILPlaceholderDecimalFormatter;
        QHash<QString, std::shared_ptr<const DecimalFormatter>> m_formatters;
    };

    // `numberFormatter` may be null; without `formatters` the formatter keeps its own.
    explicit ILPlaceholderDecimalFormatter(const DecimalFormatter *numberFormatter, Formatters *formatters = nullptr);

    // Values that are not numbers give no text.
    QString stringFromValue(const QVariant &value, const ILPlaceholder &placeholder,
                            Error *error = nullptr) const override;

    // The grouping and decimal separators of the presets 1 to 5 ("," "." / " " "." / " " "," / "'" "," /
    // "'" "."); null strings for other values.
    static QPair<QString, QString> presetSeparators(qint64 decimalType);

private:
    // What a number formatter is set up from: -1 digits and null separators leave the style's own.
    struct Recipe
    {
        QString localeIdentifier; // empty: the current locale
        DecimalFormatter::Style style = DecimalFormatter::Style::Decimal;
        QString currencyCode;
        QString decimalSeparator;
        QString groupingSeparator;
        int minimumFractionDigits = -1;
        int maximumFractionDigits = -1;
    };
    const DecimalFormatter &formatterWithRecipe(const Recipe &recipe) const;
    // The own copy in the given style; the current locale's formatter when there is nothing to copy.
    Recipe copyInStyle(DecimalFormatter::Style style) const;
    Recipe recipeFor(const ILPlaceholder &placeholder) const;

    Formatters *m_formatters;
    mutable std::unique_ptr<Formatters> m_ownFormatters;
    bool m_hasNumberFormatter = false;
    QString m_localeIdentifier;
    QString m_currencyCode;
    int m_minimumFractionDigits = 0;
    int m_maximumFractionDigits = 0;
};
