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

#include <memory>

class ILPlaceholderDecimalFormatter : public ILPlaceholderFormatter
{
public:
    // `numberFormatter` may be null.
    explicit ILPlaceholderDecimalFormatter(const DecimalFormatter *numberFormatter);

    // Values that are not numbers give no text.
    QString stringFromValue(const QVariant &value, const ILPlaceholder &placeholder,
                            Error *error = nullptr) const override;

    // The grouping and decimal separators of the presets 1 to 5 ("," "." / " " "." / " " "," / "'" "," /
    // "'" "."); null strings for other values.
    static QPair<QString, QString> presetSeparators(qint64 decimalType);

private:
    // The own copy in the given style; the current locale's formatter when there is nothing to copy.
    std::unique_ptr<DecimalFormatter> copyInStyle(DecimalFormatter::Style style) const;
    std::unique_ptr<DecimalFormatter> formatterFor(const ILPlaceholder &placeholder) const;

    bool m_hasNumberFormatter = false;
    QString m_localeIdentifier;
    QString m_currencyCode;
    int m_minimumFractionDigits = 0;
    int m_maximumFractionDigits = 0;
};
