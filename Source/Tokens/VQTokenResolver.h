// The values a composed token string is resolved against: a dictionary by key, a date for "date_"
// tokens, counters at every width. Made per use (one per number, per text); one thread at a time.
#pragma once

#include "Platform/Core/Error.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QVariant>
#include <QVariantMap>

class VQToken;

class VQTokenResolver
{
public:
    // Widths 1 to 6 of the counter keys.
    static constexpr int kMaxCounterWidth = 6;

    VQTokenResolver();

    // A null value removes the key.
    void addValue(const QVariant &value, const QString &key);
    void addValuesForKeysWithDictionary(const QVariantMap &values);
    // Stores `counter` right-aligned and zero-padded at widths 1 to 6 under prefix + width
    // ("counter_1" ... "counter_6"). Wider numbers are not cut; a negative number gets its zeros before
    // the sign.
    void addCounter(qint32 counter, const QString &prefix);

    const QVariantMap &dictionary() const { return m_dictionary; }
    void setDictionary(const QVariantMap &dictionary) { m_dictionary = dictionary; }
    const QDateTime &date() const { return m_date; }
    void setDate(const QDateTime &date) { m_date = date; }
    // The zone and locale dates are written in: the user's (system) ones unless set.
    const QTimeZone &timeZone() const { return m_timeZone; }
    void setTimeZone(const QTimeZone &zone) { m_timeZone = zone; }
    const QLocale &locale() const { return m_locale; }
    void setLocale(const QLocale &locale) { m_locale = locale; }

    // Removes all values and clears the date.
    void reset();

    // A "date_" token formats the date when there is one; any other token is the value at its code
    // taken as a key path. Null when the values lack it.
    QVariant resolveToken(const VQToken &token) const;
    // The text with every token replaced by its value (dates in the short date style, other values in
    // their plain string form, missing values as nothing). A null string when the text does not parse.
    QString resolveComposedString(const QString &composed, Error *error = nullptr) const;

private:
    QString describe(const QVariant &value) const;

    QVariantMap m_dictionary;
    QDateTime m_date;
    QTimeZone m_timeZone;
    QLocale m_locale;
};
