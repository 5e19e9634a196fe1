// The formatter of price fields: shows a decimal number in the locale's notation and reads prices as
// people type them, with the currency's symbol or code before or after, spaces, grouping, a minus
// written as "-" or "−", or accounting parentheses for a negative amount. Any other character (letters,
// another currency's sign) is refused rather than dropped, so "12a50" never becomes 1250.
// Used by one thread at a time.
#pragma once

#include "Platform/Foundation/Formatter.h"

#include <memory>

class DecimalFormatter;

class INPriceFormatter : public Formatter
{
public:
    static constexpr int kDefaultFractionDigits = 2;

    // An empty locale means the current one; an empty currency code means the locale's currency.
    explicit INPriceFormatter(const QString &localeIdentifier = {}, const QString &currencyCode = {});
    ~INPriceFormatter() override;

    void setFractionDigits(int minimum, int maximum);
    void setCurrencyCode(const QString &code);

    QString stringForObjectValue(const QVariant &value) const override;
    // Empty text is no value (null).
    bool getObjectValue(QVariant *value, const QString &text, QString *errorDescription = nullptr) const override;

    // The text the number formatter is given for `text`, or nothing when `text` holds characters no price
    // has; *negative tells whether it was written as negative.
    std::optional<QString> cleanedText(const QString &text, bool *negative) const;

private:
    void setupFormatter(const QString &localeIdentifier);

    std::unique_ptr<DecimalFormatter> m_numberFormatter;
    std::unique_ptr<DecimalFormatter> m_currencyFormatter; // the currency's symbol and code
};
