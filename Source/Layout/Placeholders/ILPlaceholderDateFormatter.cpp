/*
 * Turns a date value into placeholder text, either in a locale date style or through the
 * placeholder's own composed date format, using the locale and time zone set at construction.
 */
#include "Layout/Placeholders/ILPlaceholderDateFormatter.h"

#include "Layout/Placeholders/ILPlaceholder.h"
#include "Tokens/VQDateDirectives.h"
#include "Tokens/VQTokenResolver.h"

#include <QDateTime>

ILPlaceholderDateFormatter::ILPlaceholderDateFormatter()
    : ILPlaceholderDateFormatter(QLocale(), QTimeZone::systemTimeZone())
{ }

ILPlaceholderDateFormatter::ILPlaceholderDateFormatter(QLocale locale, QTimeZone zone)
    : m_locale(std::move(locale))
    , m_zone(std::move(zone))
{ }

QString ILPlaceholderDateFormatter::stringFromValue(const QVariant &value, const ILPlaceholder &placeholder,
                                                    Error *error) const
{
    if (value.metaType().id() != QMetaType::QDateTime)
        return {};
    const QDateTime date = value.toDateTime();
    // A positive date type picks a style; 0 or less means the placeholder's own format is used.
    if (placeholder.dateType() > 0) {
        // A style past the last one is the fullest there is.
        const auto style = static_cast<VQDateDirectives::DateStyle>(
            qMin<qint64>(placeholder.dateType(), qint64(VQDateDirectives::DateStyle::Full)));
        return VQDateDirectives::dateInStyle(date, style, m_zone, m_locale);
    }
    // A format the resolver cannot read is reported through error.
    VQTokenResolver resolver;
    resolver.setDate(date);
    resolver.setLocale(m_locale);
    resolver.setTimeZone(m_zone);
    return resolver.resolveComposedString(placeholder.dateFormat(), error);
}
