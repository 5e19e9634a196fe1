// A locale's identity and the number symbols formatters need, read from ICU once when it is made.
// Immutable, so it is shared freely (the locale table hands out one per identifier); any thread.
#pragma once

#include <QString>

class Locale
{
public:
    // Any identifier ("de_DE", "en-US", "xx"); ICU falls back to the nearest data it has, down to the
    // root locale, so every identifier gives a usable locale.
    explicit Locale(const QString &identifier);
    // The current locale (QLocale()).
    static Locale current();

    const QString &identifier() const { return m_identifier; }
    const QString &languageCode() const { return m_languageCode; }
    const QString &countryCode() const { return m_countryCode; }
    // Empty when the locale names no country and so no currency.
    const QString &currencyCode() const { return m_currencyCode; }
    const QString &currencySymbol() const { return m_currencySymbol; }
    const QString &decimalSeparator() const { return m_decimalSeparator; }
    const QString &groupingSeparator() const { return m_groupingSeparator; }

private:
    QString m_identifier;
    QString m_languageCode;
    QString m_countryCode;
    QString m_currencyCode;
    QString m_currencySymbol;
    QString m_decimalSeparator;
    QString m_groupingSeparator;
};
