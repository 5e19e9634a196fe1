#include "Tokens/VQDateDirectives.h"

#include <gtest/gtest.h>

namespace {

// 23:30 UTC on 14 March 2024: the next day east of UTC.
const QDateTime kLateEvening(QDate(2024, 3, 14), QTime(23, 30), QTimeZone::utc());

} // namespace

// Formatters are kept per thread: a zone, locale or style asked after another must still be the one used.
TEST(VQDateDirectives, ZonesLocalesAndStyles_AreEachTheirOwnInAnyOrder)
{
    using Style = VQDateDirectives::DateStyle;
    struct Case
    {
        QTimeZone zone;
        QLocale locale;
        const char *format; // a directive, or nullptr for the short date style
        const char *expected;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QTimeZone plusFive(5 * 3600); // no zone ICU knows by its id: a fixed offset
    const Case cases[] = {
        { QTimeZone::utc(), english, "%H", "23" },
        { QTimeZone("Europe/Berlin"), english, "%H", "00" },
        { plusFive, english, "%H", "04" },
        { QTimeZone::utc(), english, "%H", "23" },
        { QTimeZone("Europe/Berlin"), english, "%B", "March" },
        { QTimeZone("Europe/Berlin"), german, "%B", "März" },
        { QTimeZone::utc(), german, "%B", "März" },
        { QTimeZone::utc(), english, "%B", "March" },
        { QTimeZone::utc(), english, nullptr, "3/14/24" },
        { QTimeZone::utc(), german, nullptr, "14.03.24" },
        { QTimeZone("Asia/Tokyo"), german, nullptr, "15.03.24" },
        { QTimeZone::utc(), german, nullptr, "14.03.24" },
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case &c : cases) {
            const QString formatted = c.format
                ? VQDateDirectives::format(kLateEvening, QString::fromLatin1(c.format), c.zone, c.locale)
                : VQDateDirectives::shortDate(kLateEvening, c.zone, c.locale);
            EXPECT_EQ(formatted, QString::fromUtf8(c.expected))
                << "round " << round << ", " << c.zone.id().constData() << ", " << qPrintable(c.locale.name())
                << ", " << (c.format ? c.format : "short date");
        }
    }
    // Long and medium styles are formatters of their own beside the short one.
    EXPECT_EQ(VQDateDirectives::dateInStyle(kLateEvening, Style::Long, QTimeZone::utc(), english),
              QStringLiteral("March 14, 2024"));
    EXPECT_EQ(VQDateDirectives::dateInStyle(kLateEvening, Style::Medium, QTimeZone::utc(), english),
              QStringLiteral("Mar 14, 2024"));
    EXPECT_EQ(VQDateDirectives::shortDate(kLateEvening, QTimeZone::utc(), english), QStringLiteral("3/14/24"));
}

// A zone without an id ICU knows follows its offset at each date, not the offset of the first date formatted.
TEST(VQDateDirectives, AZoneOfOffsetsByDate_IsAskedAtEveryDate)
{
    // A POSIX rule: one hour east of UTC in winter, two in summer (the last Sundays of March and October).
    const QTimeZone zone(QByteArrayLiteral("CET-1CEST,M3.5.0,M10.5.0/3"));
    ASSERT_TRUE(zone.isValid());
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString winter
        = VQDateDirectives::format(QDateTime(QDate(2024, 1, 10), QTime(12, 0), QTimeZone::utc()), u"%H", zone, english);
    const QString summer
        = VQDateDirectives::format(QDateTime(QDate(2024, 7, 10), QTime(12, 0), QTimeZone::utc()), u"%H", zone, english);
    EXPECT_EQ(winter, QStringLiteral("13"));
    EXPECT_EQ(summer, QStringLiteral("14"));
}
