/*
 * Tests for token titles and for archiving tokens. A date code's title is a sample date formatted,
 * a counter's is its prefix's title followed by a zero-padded sample of its width, and any other
 * code passes through the KeyPathTitles and PlaceholderTitles tables in turn; TitleTables swaps in
 * a fake lookup for those tables. Tokens archive under their class name with tokenCode and
 * tokenGroupName keys, and unarchiving refuses tokens whose code cannot be used. The last test
 * collects every code shipped in the JSON resources and checks that both tables cover it.
 */
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Platform/Archive/PropertyList.h"
#include "Platform/Foundation/StringTables.h"
#include "Tokens/VQToken.h"
#include "Tokens/VQTokenParser.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Installs fake string tables for one test and removes them afterwards.
class TitleTables
{
public:
    // Entries are keyed "table/key", and a missing entry returns the key itself, the way a lookup
    // falls back when a table has no entry.
    explicit TitleTables(QHash<QString, QString> entries)
    {
        VQToken::setTitleLookup([entries](const QString &table, const QString &key) {
            return entries.value(table + u'/' + key, key);
        });
    }
    // Clears the lookup again, so later tests do not see these fake entries.
    ~TitleTables() { VQToken::setTitleLookup(nullptr); }
};

} // namespace

TEST(VQToken, TitleOfDateCode_IsTheSampleDateFormatted)
{
    // The sample date has year 2014, day 3 and hour 14; text after the directive, like the dot in
    // "date_d.", stays in the title.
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
    // Width 1 has no sample, and wider counters append width digits in parentheses, "(001)" for 3.
    // ccounter has no PlaceholderTitles entry, so its KeyPathTitles value shows; pcounter has
    // neither, so the bare prefix shows. counter_999999999 gets the plain title.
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
    // The code maps to "Client number" in KeyPathTitles, which maps to "Customer no." in
    // PlaceholderTitles; "unit" has no entries, so the code itself comes back.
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
    // The registry knows VQToken, so tokens in the list are encoded by its own encoder.
    const QByteArray data = KeyedArchiver::archivedData(QVariant(parts), &error, registry);
    ASSERT_FALSE(data.isEmpty()) << error.toString().toStdString();
    const QVariant back = KeyedUnarchiver::unarchivedObjectOfClasses(data, kPartClasses, &error, registry);
    ASSERT_TRUE(back.isValid()) << error.toString().toStdString();
    EXPECT_EQ(back.toList(), parts);
    // A token built without a group keeps a null group name through the round trip, not an empty
    // one.
    EXPECT_TRUE(back.toList()[3].value<VQToken>().tokenGroupName().isNull());

    // Under its class name, with the two keys.
    const QVariantList objects = PropertyList::fromData(data).toMap().value(QStringLiteral("$objects")).toList();
    // At least one archived object must carry both keys, the form a VQToken entry takes in
    // "$objects".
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
    // This writer encodes any QVariantMap as a "VQToken" entry with the map's keys as they are, so
    // each case can store values VQToken's own encoder would not write. Its decode is never used.
    ArchiveClassRegistry::ValueClass forged;
    forged.className = QStringLiteral("VQToken");
    forged.encode = [](const QVariant &value) { return value.toMap(); };
    forged.decode = [](const QVariantMap &) { return QVariant(); };
    writing.registerValueClass(QMetaType::fromType<QVariantMap>(), forged);
    // The cases are: no code, a null code, a code with a space, a code holding markup, a numeric
    // code, and a numeric group name.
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
        // One bad token makes the whole list fail with an error; the token is not simply left out.
        EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClasses(data, kPartClasses, &error, registry).isValid());
        EXPECT_FALSE(error.isNull());
    }
}

namespace {

// Every composed token string below `value` (a JSON resource's strings that begin with "<t>").
void collectTokenCodes(const QJsonValue &value, QSet<QString> *codes)
{
    // Matching "<t" rather than "<t>" also catches the compact "<t/>". A string that fails to
    // tokenize gives nullopt and adds no codes.
    if (value.isString() && value.toString().startsWith(QLatin1String("<t"))) {
        const std::optional<QVariantList> parts = VQTokenParser().tokenize(value.toString());
        for (const QVariant &part : parts.value_or(QVariantList())) {
            if (VQToken::isToken(part))
                codes->insert(part.value<VQToken>().tokenCode());
        }
    } else if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            collectTokenCodes(element, codes);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Besides composed strings, any object member named "tokenCode" also counts as a
            // shipped code.
            if (it.key() == QLatin1String("tokenCode"))
                codes->insert(it.value().toString());
            collectTokenCodes(it.value(), codes);
        }
    }
}

} // namespace

// A user must never see a code ("ccounter(01)") where a title belongs: every code the application ships
// (in its resources, its token groups and the keys its producers hand to resolvers) has an entry in
// "KeyPathTitles", and that title one in "PlaceholderTitles", the table translators work from.
TEST(VQToken, EveryShippedTokenCode_HasATitleInBothTables)
{
    QSet<QString> codes {
        // The keys the producers of composed strings put into their resolvers (number rolls, document
        // texts, units, currency formats, salutations and addresses, placeholder texts).
        "client_nr", "project_nr", "primaryName", "secondaryName", "company", "firstName", "lastName",
        "resolvedSalutation", "nr", "documentLabel", "totalPriceIncludingTaxAsCurrency", "grossAsCurrency",
        "entryDate", "dueDate", "entry", "client", "contact", "project", "unit", "quantity", "hours", "minutes",
        "code", "symbol", "number", "title", "streetNr", "zip", "city", "state", "country", "recipient", "fullName",
        "value",
    };
    QDirIterator resources(QStringLiteral(":/"), { QStringLiteral("*.json") }, QDir::Files,
                           QDirIterator::Subdirectories);
    while (resources.hasNext()) {
        QFile file(resources.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        const QJsonObject object = document.object();
        // A TokenGroups.json maps group names to lists of codes, so its codes are added directly.
        if (file.fileName().endsWith(QLatin1String("TokenGroups.json"))) {
            for (const QJsonValue &group : object)
                for (const QJsonValue &code : group.toArray())
                    codes.insert(code.toString());
        }
        // Documents with an array at the root are walked as well.
        collectTokenCodes(document.isArray() ? QJsonValue(document.array()) : QJsonValue(object), &codes);
    }
    // These must have been found, which shows the walk reached the resources; an empty set would
    // pass the table checks below without testing anything.
    for (const char *expected : { "counter_4", "ccounter_1", "pcounter_6", "hours", "symbol", "recipient" })
        ASSERT_TRUE(codes.contains(QString::fromLatin1(expected))) << expected << " is shipped";

    const StringTables &tables = StringTables::shared();
    for (const QString &code : std::as_const(codes)) {
        if (code.startsWith(QLatin1String("date_"))) // titled by the sample date
            continue;
        const bool isCounter = code.startsWith(QLatin1String("counter_")) || code.startsWith(QLatin1String("ccounter_"))
            || code.startsWith(QLatin1String("pcounter_"));
        // Counters are titled by their prefix, so "ccounter_2" is looked up as "ccounter".
        const QString key = isCounter ? code.section(u'_', 0, 0) : code;
        ASSERT_TRUE(tables.contains(key, QStringLiteral("KeyPathTitles"))) << code.toStdString();
        const QString title = tables.localizedString(key, QStringLiteral("KeyPathTitles"));
        // The KeyPathTitles value must itself be a key in PlaceholderTitles.
        EXPECT_TRUE(tables.contains(title, QStringLiteral("PlaceholderTitles"))) << title.toStdString();
    }
    // With the real tables in place, ccounter_2 reads "Client Counter(01)".
    EXPECT_EQ(VQToken::tokenTitleForCode(QStringLiteral("ccounter_2")), QStringLiteral("Client Counter(01)"));
}
