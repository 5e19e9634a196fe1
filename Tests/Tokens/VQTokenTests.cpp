#include "Tokens/VQToken.h"

#include <gtest/gtest.h>

namespace {

// Installs fake string tables for one test and removes them afterwards.
class TitleTables
{
public:
    explicit TitleTables(QHash<QString, QString> entries)
    {
        VQToken::setTitleLookup([entries](const QString &table, const QString &key) {
            return entries.value(table + u'/' + key, key);
        });
    }
    ~TitleTables() { VQToken::setTitleLookup(nullptr); }
};

} // namespace

TEST(VQToken, TitleOfDateCode_IsTheSampleDateFormatted)
{
    EXPECT_EQ(VQToken::tokenTitleForCode(QStringLiteral("date_Y")), QStringLiteral("2014"));
    EXPECT_EQ(VQToken::tokenTitleForCode(QStringLiteral("date_d")), QStringLiteral("03"));
    EXPECT_EQ(VQToken::tokenTitleForCode(QStringLiteral("date_d.")), QStringLiteral("03."));
    EXPECT_EQ(VQToken::tokenTitleForCode(QStringLiteral("date_H")), QStringLiteral("14"));
}

TEST(VQToken, TitleOfCounter_IsItsKeyTitleWithTheWidthAsSample)
{
    const TitleTables tables({{QStringLiteral("KeyPathTitles/counter"), QStringLiteral("Counter")},
                              {QStringLiteral("PlaceholderTitles/Counter"), QStringLiteral("Number")},
                              {QStringLiteral("KeyPathTitles/ccounter"), QStringLiteral("Client counter")}});
    struct Case
    {
        const char *code;
        const char *title;
    };
    const Case cases[] = {
        {"counter_1", "Number"},
        {"counter_3", "Number(001)"},
        {"counter_6", "Number(000001)"},
        {"ccounter_2", "Client counter(01)"},
        {"pcounter_4", "pcounter(0001)"},
        {"counter_999999999", "Number"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VQToken::tokenTitleForCode(QString::fromLatin1(c.code)), QString::fromLatin1(c.title)) << c.code;
}

TEST(VQToken, TitleOfOtherCode_GoesThroughBothTables)
{
    const TitleTables tables({{QStringLiteral("KeyPathTitles/client.nr"), QStringLiteral("Client number")},
                              {QStringLiteral("PlaceholderTitles/Client number"), QStringLiteral("Customer no.")}});
    EXPECT_EQ(VQToken(QStringLiteral("client.nr")).tokenTitle(), QStringLiteral("Customer no."));
    EXPECT_EQ(VQToken(QStringLiteral("unit")).tokenTitle(), QStringLiteral("unit"));
}
