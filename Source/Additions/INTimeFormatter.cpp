/*
 * Turns decimal hours into "h:mm" text and parses such text back into a Decimal. Parsing reads
 * each part with a DecimalFormatter for the current locale; numberFormatter makes it lazily and
 * replaces it whenever the locale name changes.
 */
#include "Additions/INTimeFormatter.h"

#include "Additions/DecimalAdditions.h"

#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/Foundation/StringTables.h"

#include <QLocale>

INTimeFormatter::INTimeFormatter() = default;
INTimeFormatter::~INTimeFormatter() = default;

const DecimalFormatter &INTimeFormatter::numberFormatter() const
{
    // Made again when the current locale changes, so that it always reads the user's notation.
    const QString locale = QLocale().name();
    if (!m_numberFormatter || m_numberFormatter->localeIdentifier() != locale)
        m_numberFormatter = std::make_unique<DecimalFormatter>(locale);
    return *m_numberFormatter;
}

QString INTimeFormatter::stringForObjectValue(const QVariant &value) const
{
    const Decimal hours = DecimalAdditions::decimalFromValue(value);
    if (hours.isNaN())
        return {};
    // Round to whole minutes first: 1:20 is stored as 1.333… and must not come back as 1:19.
    const qint64 minutes = (hours.abs() * Decimal(60)).rounded(0).toInt64();
    // A negative value that rounds to zero minutes, such as -0.001, prints "0:00" and not "-0:00".
    const QString sign = hours.isNegative() && minutes != 0 ? QStringLiteral("-") : QString();
    return QStringLiteral("%1%2:%3").arg(sign).arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool INTimeFormatter::getObjectValue(QVariant *value, const QString &text, QString *errorDescription) const
{
    // The shared failure path sets the message only when asked for it and never touches *value.
    const auto fail = [&] {
        if (errorDescription)
            *errorDescription = localizedAppString(QStringLiteral("Please enter a time as hours:minutes."));
        return false;
    };
    QString rest = text.trimmed();
    if (rest.isEmpty()) {
        if (value)
            *value = QVariant();
        return true;
    }
    bool negative = false;
    if (rest.startsWith(u'-') || rest.startsWith(u'+')) {
        negative = rest.startsWith(u'-');
        // The sign is taken off before the split, so "-1:30" negates hours and minutes together.
        rest = rest.mid(1).trimmed();
    }
    const QStringList parts = rest.split(u':');
    // split always gives at least one part, so first() is safe; "1:2:3" and ":30" fail here.
    if (parts.size() > 2 || parts.first().isEmpty())
        return fail();
    bool ok = false;
    Decimal hours = numberFormatter().fromString(parts.first(), &ok);
    if (!ok || hours.isNegative())
        return fail();
    if (parts.size() == 2) {
        const Decimal minutes = numberFormatter().fromString(parts.at(1), &ok);
        if (!ok || minutes.isNegative())
            return fail();
        // Minutes are not limited to 59: "1:90" reads as 1 + 90/60 = 2.5 hours.
        hours += minutes / Decimal(60);
    }
    if (value)
        *value = QVariant::fromValue(negative ? -hours : hours);
    return true;
}
