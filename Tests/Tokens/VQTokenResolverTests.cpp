/*
 * Tests for the resolver, which holds values under keys and turns a token, or a whole composed
 * string, into text. A counter registers six keys with its value zero-padded to widths one to six.
 * Codes starting with "date_" format the resolver's date in its time zone and locale, reading the
 * rest of the code as directives. Dotted codes walk into nested maps, and a null value removes a
 * key. Resolving a composed string writes each kind of value as text and leaves out tokens that
 * have no value.
 */
#include "Platform/Foundation/Decimal.h"
#include "Tokens/VQToken.h"
#include "Tokens/VQTokenResolver.h"

#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

namespace {

// An unresolved token gives an invalid QVariant, whose text is empty, so this returns "" for a
// missing key.
QString resolve(const VQTokenResolver &resolver, const QString &code)
{
    return resolver.resolveToken(VQToken(code)).toString();
}

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

} // namespace

TEST(VQTokenResolver, AddCounter_PadsToEveryWidth)
{
    struct Case
    {
        qint32 counter;
        QStringList widths; // widths 1 to 6
    };
    // Padding only adds leading zeros up to the width and never cuts: 12345 stays whole up to
    // width 5 and becomes "012345" at 6, and the ten-digit maximum is never padded.
    const Case cases[] = {
        {7, {"7", "07", "007", "0007", "00007", "000007"}},
        {0, {"0", "00", "000", "0000", "00000", "000000"}},
        {12345, {"12345", "12345", "12345", "12345", "12345", "012345"}},
        {1234, {"1234", "1234", "1234", "1234", "01234", "001234"}},
        {-5, {"-5", "-5", "0-5", "00-5", "000-5", "0000-5"}},
        {2147483647, {"2147483647", "2147483647", "2147483647", "2147483647", "2147483647", "2147483647"}},
    };
    for (const Case &c : cases) {
        VQTokenResolver resolver;
        resolver.addCounter(c.counter, QStringLiteral("counter_"));
        // Each counter adds exactly six keys, the prefix followed by 1 to 6.
        EXPECT_EQ(resolver.dictionary().size(), 6);
        for (int width = 1; width <= 6; ++width)
            EXPECT_EQ(resolve(resolver, QStringLiteral("counter_%1").arg(width)), c.widths[width - 1])
                << c.counter << " at width " << width;
    }
}

TEST(VQTokenResolver, AddCounter_PrefixesNameTheKeys)
{
    VQTokenResolver resolver;
    resolver.addCounter(3, QStringLiteral("counter_"));
    resolver.addCounter(12, QStringLiteral("ccounter_"));
    resolver.addCounter(5, QStringLiteral("pcounter_"));
    Error error;
    // counter_7 has no key, because widths stop at 6, so it resolves to nothing and the text ends
    // with "-".
    EXPECT_EQ(resolver.resolveComposedString(
                  QStringLiteral("<t><counter_4>counter</counter_4>-<ccounter_3>ccounter</ccounter_3>-"
                                 "<pcounter_2>pcounter</pcounter_2>-<counter_7>counter</counter_7></t>"),
                  &error),
              QStringLiteral("0003-012-05-"));
    EXPECT_TRUE(error.isNull());
}

TEST(VQTokenResolver, DateDirectives_UseTheFieldsOfTheUsersTimeZone)
{
    // Zones east of UTC, where local midnight on 1 January is still the old year in UTC.
    struct Case
    {
        const char *zone;
        QDateTime local;
        const char *code;
        const char *expected;
    };
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone tokyo("Asia/Tokyo");
    const QDateTime berlinNewYear(QDate(2025, 1, 1), QTime(0, 0), berlin);
    const QDateTime berlinNewYearsEve(QDate(2024, 12, 31), QTime(23, 59, 59), berlin);
    const QDateTime tokyoMorning(QDate(2025, 1, 1), QTime(8, 30), tokyo);
    // berlinNewYear is 23:00 on 31 December 2024 in UTC, yet date_Y must give 2025. date_j gives
    // 366 on New Year's Eve because 2024 is a leap year. Tokyo at 08:30 on 1 January is still 31
    // December in UTC.
    const Case cases[] = {
        {"Europe/Berlin", berlinNewYear, "date_Y", "2025"},
        {"Europe/Berlin", berlinNewYear, "date_y", "25"},
        {"Europe/Berlin", berlinNewYear, "date_m", "01"},
        {"Europe/Berlin", berlinNewYear, "date_d", "01"},
        {"Europe/Berlin", berlinNewYear, "date_e", "1"},
        {"Europe/Berlin", berlinNewYear, "date_j", "001"},
        {"Europe/Berlin", berlinNewYear, "date_H", "00"},
        {"Europe/Berlin", berlinNewYear, "date_B", "January"},
        {"Europe/Berlin", berlinNewYear, "date_b", "Jan"},
        {"Europe/Berlin", berlinNewYear, "date_A", "Wednesday"},
        {"Europe/Berlin", berlinNewYear, "date_a", "Wed"},
        {"Europe/Berlin", berlinNewYearsEve, "date_Y", "2024"},
        {"Europe/Berlin", berlinNewYearsEve, "date_j", "366"},
        {"Europe/Berlin", berlinNewYearsEve, "date_H", "23"},
        {"Europe/Berlin", berlinNewYearsEve, "date_M", "59"},
        {"Europe/Berlin", berlinNewYearsEve, "date_S", "59"},
        {"Asia/Tokyo", tokyoMorning, "date_Y", "2025"},
        {"Asia/Tokyo", tokyoMorning, "date_d", "01"},
        {"Asia/Tokyo", tokyoMorning, "date_H", "08"},
        {"Asia/Tokyo", tokyoMorning, "date_x", "1/1/25"},
    };
    for (const Case &c : cases) {
        VQTokenResolver resolver;
        resolver.setTimeZone(QTimeZone(c.zone));
        resolver.setLocale(kEnglish);
        // Dates travel as UTC: the resolver must not read its fields from there.
        resolver.setDate(c.local.toUTC());
        EXPECT_EQ(resolve(resolver, QString::fromLatin1(c.code)), QString::fromUtf8(c.expected))
            << c.zone << " " << c.code;
    }
}

TEST(VQTokenResolver, DateDirectives_ByDefaultFollowTheSystemTimeZone)
{
    // The resolver gets no setTimeZone call, so it is expected to follow TZ. The variable is put
    // back before the check, and unset again if it was not set before.
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "Asia/Tokyo");
    VQTokenResolver resolver;
    // 15:00 UTC on 31 December is 00:00 on 1 January in Tokyo (UTC+9), so the expected year is
    // 2025 and not 2024.
    resolver.setDate(QDateTime(QDate(2024, 12, 31), QTime(15, 0), QTimeZone::utc())); // midnight in Tokyo
    const QString year = resolve(resolver, QStringLiteral("date_Y"));
    if (savedZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    EXPECT_EQ(year, QStringLiteral("2025"));
}

TEST(VQTokenResolver, DateDirectives_CopyTheRestAndUnknownDirectives)
{
    VQTokenResolver resolver;
    resolver.setTimeZone(QTimeZone("Europe/Berlin"));
    resolver.setLocale(kEnglish);
    resolver.setDate(QDateTime(QDate(2014, 8, 3), QTime(14, 16, 15), QTimeZone("Europe/Berlin")));
    // Only the first character after "date_" is a directive: "d." gives "03." and "mm" gives
    // "08m". An unknown letter is copied with its percent sign, and an empty directive gives "%"
    // alone.
    EXPECT_EQ(resolve(resolver, QStringLiteral("date_d.")), QStringLiteral("03."));
    EXPECT_EQ(resolve(resolver, QStringLiteral("date_mm")), QStringLiteral("08m"));
    EXPECT_EQ(resolve(resolver, QStringLiteral("date_q")), QStringLiteral("%q"));
    EXPECT_EQ(resolve(resolver, QStringLiteral("date_")), QStringLiteral("%"));

    // A new locale applies to later resolves without setting the date again; 3 August 2014 is a
    // Sunday.
    resolver.setLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(resolve(resolver, QStringLiteral("date_B")), QStringLiteral("August"));
    EXPECT_EQ(resolve(resolver, QStringLiteral("date_A")), QStringLiteral("Sonntag"));
}

TEST(VQTokenResolver, DateTokenWithoutDate_IsLookedUpAsAKey)
{
    VQTokenResolver resolver;
    // With no date set, a date code is not formatted but looked up as an ordinary key, which is
    // missing here.
    EXPECT_FALSE(resolver.resolveToken(VQToken(QStringLiteral("date_d"))).isValid());
    resolver.addValue(QStringLiteral("day"), QStringLiteral("date_d"));
    EXPECT_EQ(resolve(resolver, QStringLiteral("date_d")), QStringLiteral("day"));
}

TEST(VQTokenResolver, KeyPaths_ReachIntoRecordsAndObjects)
{
    const QVariantMap client{{QStringLiteral("nr"), QStringLiteral("C-17")}};
    VQTokenResolver resolver;
    resolver.addValue(client, QStringLiteral("client"));
    resolver.addValue(QVariantMap{{QStringLiteral("nr"), QStringLiteral("P-3")}, {QStringLiteral("owner"), client}},
                      QStringLiteral("project"));
    resolver.addValue(QStringLiteral("C-17"), QStringLiteral("client_nr"));
    // "client.nr" walks into the map stored under client, and "project.owner.nr" goes two levels
    // down. "client_nr" is a flat key, and the string stored under it has nothing below it, so
    // "client_nr.deeper" fails.
    EXPECT_EQ(resolve(resolver, QStringLiteral("client.nr")), QStringLiteral("C-17"));
    EXPECT_EQ(resolve(resolver, QStringLiteral("project.nr")), QStringLiteral("P-3"));
    EXPECT_EQ(resolve(resolver, QStringLiteral("project.owner.nr")), QStringLiteral("C-17"));
    EXPECT_EQ(resolve(resolver, QStringLiteral("client_nr")), QStringLiteral("C-17"));
    EXPECT_FALSE(resolver.resolveToken(VQToken(QStringLiteral("client.missing"))).isValid());
    EXPECT_FALSE(resolver.resolveToken(VQToken(QStringLiteral("client_nr.deeper"))).isValid());
    EXPECT_FALSE(resolver.resolveToken(VQToken(QStringLiteral("nothing"))).isValid());
}

TEST(VQTokenResolver, AddValue_NullRemovesAndDictionaryAddsEveryKey)
{
    VQTokenResolver resolver;
    resolver.addValuesForKeysWithDictionary({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
    // An invalid QVariant removes the key; the dictionary form does the same for "b" while it adds
    // "c".
    resolver.addValue(QVariant(), QStringLiteral("a"));
    EXPECT_EQ(resolver.dictionary(), (QVariantMap{{QStringLiteral("b"), 2}}));
    resolver.addValuesForKeysWithDictionary({{QStringLiteral("b"), QVariant()}, {QStringLiteral("c"), 3}});
    EXPECT_EQ(resolver.dictionary(), (QVariantMap{{QStringLiteral("c"), 3}}));
}

TEST(VQTokenResolver, Reset_ClearsValuesAndDate)
{
    VQTokenResolver resolver;
    resolver.addCounter(1, QStringLiteral("counter_"));
    resolver.setDate(QDateTime::currentDateTimeUtc());
    // After reset the resolver holds no keys and no date, so it can be filled again from scratch.
    resolver.reset();
    EXPECT_TRUE(resolver.dictionary().isEmpty());
    EXPECT_FALSE(resolver.date().isValid());
}

TEST(VQTokenResolver, ResolveComposedString_WritesEachKindOfValue)
{
    VQTokenResolver resolver;
    resolver.setLocale(kEnglish);
    resolver.setTimeZone(QTimeZone("Asia/Tokyo"));
    resolver.setDate(QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone("Asia/Tokyo")).toUTC());
    resolver.addCounter(42, QStringLiteral("counter_"));
    // 00:30 on 1 March in Tokyo is 15:30 on 28 February in UTC. The "3/1/25" below shows that date
    // values are also shown in the resolver's zone, in the locale's short style.
    resolver.addValue(QDateTime(QDate(2025, 3, 1), QTime(0, 30), QTimeZone("Asia/Tokyo")).toUTC(),
                      QStringLiteral("dueDate"));
    resolver.addValue(qint64(7), QStringLiteral("count"));
    resolver.addValue(1.5, QStringLiteral("rate"));
    resolver.addValue(QVariant::fromValue(Decimal::fromString(u"1234.50")), QStringLiteral("amount"));
    resolver.addValue(QStringLiteral("ACME & Co"), QStringLiteral("company"));
    Error error;
    const QString text = resolver.resolveComposedString(
        QStringLiteral("<t>INV-<date_Y>year</date_Y>-<counter_4>counter</counter_4> "
                       "<company/>\ndue <dueDate/>, <count/>×<rate/><missing/>: <amount/></t>"),
        &error);
    // The value's "&" comes out raw, the decimal 1234.50 prints as 1234.5, and <missing/> adds
    // nothing.
    EXPECT_EQ(text, QStringLiteral("INV-2025-0042 ACME & Co\ndue 3/1/25, 7×1.5: 1234.5"));
    EXPECT_TRUE(error.isNull());
}

TEST(VQTokenResolver, ResolveComposedString_EmptyTextIsEmptyNotNull)
{
    // An empty root gives an empty but non-null string, which keeps it apart from the null result
    // of a failure.
    const QString text = VQTokenResolver().resolveComposedString(QStringLiteral("<t/>"));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(text.isNull());
}

TEST(VQTokenResolver, ResolveComposedString_BadRoot_GivesNullAndAnError)
{
    Error error;
    EXPECT_TRUE(VQTokenResolver().resolveComposedString(QStringLiteral("<r><nr/></r>"), &error).isNull());
    EXPECT_EQ(error.domain(), Error::kAppDomain);
    // Plain text around a token is no composed string at all, so it also gives null.
    EXPECT_TRUE(VQTokenResolver().resolveComposedString(QStringLiteral("INV-<nr/>"), &error).isNull());
}
