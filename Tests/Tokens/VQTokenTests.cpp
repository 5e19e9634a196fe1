#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Platform/Archive/PropertyList.h"
#include "Tokens/VQToken.h"

#include <gtest/gtest.h>

#include <algorithm>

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

namespace {

// Tokens and strings as a token field puts them on the pasteboard: one keyed archive of the list.
const QStringList kPartClasses = {QStringLiteral("NSArray"), QStringLiteral("NSString"), QStringLiteral("VQToken")};

} // namespace

TEST(VQToken, ArchivedParts_ComeBackAsStringsAndTokens)
{
    ArchiveClassRegistry registry;
    VQToken::registerArchiveClasses(registry);
    const QVariantList parts = {QStringLiteral("No. "),
                                VQToken(QStringLiteral("counter_4"), QStringLiteral("counter")).toVariant(),
                                QStringLiteral(" "), VQToken(QStringLiteral("client.nr")).toVariant()};
    Error error;
    const QByteArray data = KeyedArchiver::archivedData(QVariant(parts), &error, registry);
    ASSERT_FALSE(data.isEmpty()) << error.toString().toStdString();
    const QVariant back = KeyedUnarchiver::unarchivedObjectOfClasses(data, kPartClasses, &error, registry);
    ASSERT_TRUE(back.isValid()) << error.toString().toStdString();
    EXPECT_EQ(back.toList(), parts);
    EXPECT_TRUE(back.toList()[3].value<VQToken>().tokenGroupName().isNull());

    // Under its class name, with the two keys.
    const QVariantList objects = PropertyList::fromData(data).toMap().value(QStringLiteral("$objects")).toList();
    const auto hasTokenEntry = std::any_of(objects.cbegin(), objects.cend(), [](const QVariant &object) {
        const QVariantMap entry = object.toMap();
        return entry.contains(QStringLiteral("tokenCode")) && entry.contains(QStringLiteral("tokenGroupName"));
    });
    EXPECT_TRUE(hasTokenEntry);
    EXPECT_TRUE(QString::fromLatin1(data).contains(QStringLiteral("VQToken")));
}

TEST(VQToken, ArchivedTokenWithoutUsableCode_IsRefused)
{
    ArchiveClassRegistry registry;
    VQToken::registerArchiveClasses(registry);
    // A token as another writer might have made it: any code, or none.
    ArchiveClassRegistry writing;
    ArchiveClassRegistry::ValueClass forged;
    forged.className = QStringLiteral("VQToken");
    forged.encode = [](const QVariant &value) { return value.toMap(); };
    forged.decode = [](const QVariantMap &) { return QVariant(); };
    writing.registerValueClass(QMetaType::fromType<QVariantMap>(), forged);
    const QVariantMap cases[] = {
        {},
        {{QStringLiteral("tokenCode"), QString()}},
        {{QStringLiteral("tokenCode"), QStringLiteral("two words")}},
        {{QStringLiteral("tokenCode"), QStringLiteral("a/><b")}},
        {{QStringLiteral("tokenCode"), qint64(4)}},
        {{QStringLiteral("tokenCode"), QStringLiteral("nr")}, {QStringLiteral("tokenGroupName"), qint64(1)}},
    };
    for (const QVariantMap &values : cases) {
        Error error;
        const QByteArray data = KeyedArchiver::archivedData(QVariant(QVariantList{QVariant(values)}), &error, writing);
        ASSERT_FALSE(data.isEmpty()) << error.toString().toStdString();
        EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClasses(data, kPartClasses, &error, registry).isValid());
        EXPECT_FALSE(error.isNull());
    }
}
