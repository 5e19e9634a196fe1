// Writes a date in one of the locale's date styles, or through the placeholder's own date format (a
// composed token string of date tokens), in the user's time zone. One thread at a time.
#pragma once

#include "Layout/Placeholders/ILPlaceholderFormatter.h"

#include <QLocale>
#include <QTimeZone>

class ILPlaceholderDateFormatter : public ILPlaceholderFormatter
{
public:
    // The user's locale and time zone unless given.
    ILPlaceholderDateFormatter();
    ILPlaceholderDateFormatter(QLocale locale, QTimeZone zone);

    // Values that are not dates give no text.
    QString stringFromValue(const QVariant &value, const ILPlaceholder &placeholder,
                            Error *error = nullptr) const override;

private:
    QLocale m_locale;
    QTimeZone m_zone;
};
