/*
 * Parses quantity text such as "1.5", "2:30", "2h30m" or "45m" into decimal hours, and formats
 * hours as hours and zero-padded minutes. parse strips one leading sign, unsignedQuantity splits
 * hours from minutes, and unsignedNumber reads each part with the shared locale formatter.
 */
#include "Model/Quantities/QuantityText.h"

#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/Foundation/StringTables.h"

#include <QLocale>

#include <memory>

namespace QuantityText {
namespace {

constexpr int kMaxFractionDigits = 7;
const Decimal kMinutesPerHour(60);

// A number without sign in the current notation; none for anything else.
std::optional<Decimal> unsignedNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const Decimal value = sharedNumberFormatter().fromString(trimmed, &ok);
    // Signs are refused here even where the formatter would read them, so only the single sign
    // that parse strips counts: "--2" fails.
    if (!ok || value.isNaN() || value.isNegative() || trimmed.startsWith(u'-') || trimmed.startsWith(u'+'))
        return std::nullopt;
    return value;
}

std::optional<Decimal> unsignedQuantity(const QString &text)
{
    // Minutes alone: "30m".
    if (text.endsWith(u'm') && !text.contains(u'h') && !text.contains(u':')) {
        const std::optional<Decimal> minutes = unsignedNumber(text.chopped(1));
        // Example: "30m" gives 30 / 60 = 0.5 hours.
        return minutes ? std::optional<Decimal>(*minutes / kMinutesPerHour) : std::nullopt;
    }
    // Hours, then optionally minutes: "2:30", "2:30h", "2h30", "2h30m", "2h".
    qsizetype separator = text.indexOf(u':');
    if (separator < 0)
        separator = text.indexOf(u'h');
    if (separator < 0)
        return unsignedNumber(text);
    const std::optional<Decimal> hours = unsignedNumber(text.left(separator));
    QString rest = text.mid(separator + 1).trimmed();
    // A trailing "m" is dropped after either separator, but a trailing "h" only after a colon. So
    // "2:30h" gives 2 + 30/60 = 2.5, while "2h30h" keeps its "h" and fails.
    if (rest.endsWith(u'm') || (text.at(separator) == u':' && rest.endsWith(u'h')))
        rest.chop(1);
    if (!hours)
        return std::nullopt;
    // Nothing after the separator means whole hours: "2h" and "2:" both give 2.
    if (rest.trimmed().isEmpty())
        return hours;
    const std::optional<Decimal> minutes = unsignedNumber(rest);
    return minutes ? std::optional<Decimal>(*hours + *minutes / kMinutesPerHour) : std::nullopt;
}

} // namespace

bool parse(const QString &text, std::optional<Decimal> *quantity, Error *error)
{
    QString rest = text.trimmed().toLower();
    // Blank text is a valid, empty quantity rather than an error.
    if (rest.isEmpty()) {
        if (quantity)
            *quantity = std::nullopt;
        return true;
    }
    bool negative = false;
    if (rest.startsWith(u'-') || rest.startsWith(u'+')) {
        negative = rest.startsWith(u'-');
        rest = rest.mid(1).trimmed();
    }
    const std::optional<Decimal> value = unsignedQuantity(rest);
    if (!value) {
        return Error::set(error, Error::kAppDomain, Error::kAppCode,
                          localizedAppString(QStringLiteral("\"%1\" is not a quantity.")).arg(text.trimmed()));
    }
    if (quantity)
        *quantity = negative ? -*value : *value;
    return true;
}

HoursAndMinutes hoursAndMinutes(const Decimal &quantity)
{
    // Rounds to whole minutes first, so 1.9999 hours is 120 minutes, shown as "2" and "00". The
    // sign is dropped when the rounded minutes are 0, so -0.001 shows "0".
    const qint64 minutes = (quantity.abs() * kMinutesPerHour).rounded(0).toInt64();
    const QString sign = quantity.isNegative() && minutes != 0 ? QStringLiteral("-") : QString();
    return { sign + QString::number(minutes / 60), QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0')) };
}

const DecimalFormatter &sharedNumberFormatter()
{
    // Kept across calls and rebuilt when QLocale().name() differs from the locale it was made for,
    // so a changed default locale applies on the next parse.
    static std::unique_ptr<DecimalFormatter> formatter;
    const QString locale = QLocale().name();
    if (!formatter || formatter->localeIdentifier() != locale) {
        formatter = std::make_unique<DecimalFormatter>(locale);
        formatter->setMaximumFractionDigits(kMaxFractionDigits);
    }
    return *formatter;
}

} // namespace QuantityText
