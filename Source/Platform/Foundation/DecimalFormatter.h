// Locale-aware printing and parsing of Decimals (plain, currency or percent style) through ICU. Exact
// both ways: ICU is given and gives back decimal text, never a double.
// Owned by its user; one instance is used by one thread at a time.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QString>
#include <QStringView>

#include <memory>

class DecimalFormatter
{
public:
    enum class Style { Decimal, Currency, Percent };

    // An empty identifier means the current locale (QLocale()).
    explicit DecimalFormatter(const QString &localeIdentifier = {}, Style style = Style::Decimal);
    ~DecimalFormatter();
    DecimalFormatter(const DecimalFormatter &) = delete;
    DecimalFormatter &operator=(const DecimalFormatter &) = delete;

    QString localeIdentifier() const { return m_localeIdentifier; }
    Style style() const { return m_style; }

    void setMinimumFractionDigits(int digits);
    void setMaximumFractionDigits(int digits);
    void setUsesGroupingSeparator(bool uses);
    // ISO 4217 code for the currency style; by default the locale's own currency.
    void setCurrencyCode(const QString &code);
    // How printing drops digits beyond the maximum; Plain by default.
    void setRoundingMode(Decimal::RoundingMode mode);
    // Separators of the user's own choice in place of the locale's (for every style).
    void setDecimalSeparator(const QString &separator);
    void setGroupingSeparator(const QString &separator);

    int minimumFractionDigits() const;
    int maximumFractionDigits() const;

    // The number in the locale's notation; NaN prints as the locale's NaN symbol.
    QString toString(const Decimal &value) const;
    // Reads the whole text (surrounding spaces allowed) in the locale's notation. Text that is not a
    // number in that notation gives NaN and *ok = false.
    Decimal fromString(QStringView text, bool *ok = nullptr) const;

    QString decimalSeparator() const;
    QString groupingSeparator() const;
    QString currencySymbol() const;
    QString currencyCode() const;

private:
    class Private;
    QString m_localeIdentifier;
    Style m_style;
    std::unique_ptr<Private> d;
};
