#include "Model/ModelFixture.h"

#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOParameter.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Parameters/ContextParameters.h"
#include "Model/Parameters/INProxyParams.h"

using ParametersTest = ModelTest;

namespace {

// Fetches every Parameter object and counts them; the tests use it to tell an insert from an
// update.
qsizetype parameterCount(ManagedObjectContext &context)
{
    return context.executeFetchRequest(FetchRequest(QStringLiteral("Parameter"))).size();
}

} // namespace

TEST_F(ParametersTest, SettingANewNameInsertsOneParameterAndSettingAgainUpdatesIt)
{
    ContextParameters::setParameterObjectValue(*context, true, QStringLiteral("INUsesGrossPrices"));
    EXPECT_EQ(parameterCount(*context), 1);
    // Kept so the test can show that the second write updates this same object instead of
    // inserting another.
    MOParameter *parameter = ContextParameters::parameterForName(*context, QStringLiteral("INUsesGrossPrices"));
    ContextParameters::setParameterObjectValue(*context, false, QStringLiteral("INUsesGrossPrices"));
    EXPECT_EQ(parameterCount(*context), 1);
    EXPECT_EQ(ContextParameters::parameterForName(*context, QStringLiteral("INUsesGrossPrices")), parameter);
    EXPECT_EQ(ContextParameters::parameterObjectValueForName(*context, QStringLiteral("INUsesGrossPrices")), false);

    // Writing an invalid QVariant clears the value, and reading then gives an invalid QVariant.
    ContextParameters::setParameterObjectValue(*context, QVariant(), QStringLiteral("INUsesGrossPrices"));
    EXPECT_EQ(parameterCount(*context), 1) << "clearing keeps the parameter";
    EXPECT_FALSE(
        ContextParameters::parameterObjectValueForName(*context, QStringLiteral("INUsesGrossPrices")).isValid());

    // A null name is ignored, so the count stays at 1.
    ContextParameters::setParameterObjectValue(*context, 1, QString());
    EXPECT_EQ(parameterCount(*context), 1) << "no parameter without a name";
    EXPECT_FALSE(ContextParameters::parameterObjectValueForName(*context, QStringLiteral("NeverSet")).isValid());
}

TEST_F(ParametersTest, EveryPropertyListKind_RoundTripsThroughTheStore)
{
    // The date carries milliseconds and an explicit UTC zone, so a round trip that drops either
    // fails the comparison.
    const QDateTime date(QDate(2024, 2, 29), QTime(23, 59, 58, 123), Qt::UTC);
    const QVariantMap nested { { QStringLiteral("list"), QVariantList { qint64(1), QStringLiteral("two"), 3.5 } },
                               { QStringLiteral("flag"), true } };
    // Each kind gets its own parameter. The integer's magnitude is above 2^53 (9007199254740992),
    // so it cannot pass exactly through a double.
    const struct
    {
        const char *name;
        QVariant value;
    } cases[] = {
        { "String", QStringLiteral("<t><counter_4>counter</counter_4></t>") },
        { "EmptyString", QString(QLatin1String("")) },
        { "Integer", qint64(-9007199254740993) },
        { "Real", 0.1 },
        { "True", true },
        { "False", false },
        { "Date", date },
        { "Data", QByteArray("\0\1\2\xff", 4) },
        { "Array", QVariantList { QStringLiteral("a"), qint64(2), QVariantList {} } },
        { "Dictionary", nested },
    };
    for (const auto &c : cases)
        ContextParameters::setParameterObjectValue(*context, c.value, QString::fromLatin1(c.name));
    save();
    open();
    for (const auto &c : cases) {
        const QVariant read = ContextParameters::parameterObjectValueForName(*context, QString::fromLatin1(c.name));
        // The type is checked on its own so that a value coming back as another type fails even
        // where the values compare equal.
        EXPECT_EQ(read.metaType(), c.value.metaType()) << c.name;
        EXPECT_EQ(read, c.value) << c.name;
    }
}

TEST_F(ParametersTest, StoredObject_IsAReferenceThatReadsNothingOnceTheObjectIsDeleted)
{
    auto *group = insert<MOItemGroup>();
    ContextParameters::setParameterObjectValue(*context, group->toVariant(), QStringLiteral("INDefaultItemGroup"));
    const QString id = group->uniqueID();
    const QString reference = QStringLiteral("uuid://") + id;
    EXPECT_EQ(ContextParameters::parameterForName(*context, QStringLiteral("INDefaultItemGroup"))->value(), reference);
    save();
    open();
    // After reopening, reading resolves the reference back to an item group with the same
    // uniqueID.
    auto *read = dynamic_cast<MOItemGroup *>(KeyValue::object(
        ContextParameters::parameterObjectValueForName(*context, QStringLiteral("INDefaultItemGroup"))));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->uniqueID(), id);

    // Once the group is deleted and saved, the reference resolves to nothing, so reading gives an
    // invalid QVariant while the raw string stays.
    context->deleteObject(read);
    save();
    EXPECT_FALSE(
        ContextParameters::parameterObjectValueForName(*context, QStringLiteral("INDefaultItemGroup")).isValid());
    EXPECT_EQ(ContextParameters::parameterForName(*context, QStringLiteral("INDefaultItemGroup"))->value(), reference)
        << "the stale reference stays until overwritten";
}

TEST_F(ParametersTest, PlainStringWithTheReferencePrefix_IsLookedUpAsAReference)
{
    auto *group = insert<MOItemGroup>();
    // Any string with the prefix is treated as a reference: one naming no object reads as invalid,
    // and one naming an existing group reads as that group.
    ContextParameters::setParameterObjectValue(*context, QStringLiteral("uuid://abc"), QStringLiteral("Text"));
    EXPECT_FALSE(ContextParameters::parameterObjectValueForName(*context, QStringLiteral("Text")).isValid());
    ContextParameters::setParameterObjectValue(*context, QStringLiteral("uuid://") + group->uniqueID(),
                                               QStringLiteral("Text"));
    EXPECT_EQ(KeyValue::object(ContextParameters::parameterObjectValueForName(*context, QStringLiteral("Text"))),
              group);
}

TEST_F(ParametersTest, Names_MatchExactlyNeverAsPatterns)
{
    ContextParameters::setParameterObjectValue(*context, qint64(7), QStringLiteral("INCounterClient"));
    // Wildcards and a different letter case each find nothing, and each write creates a parameter
    // of its own, which with INCounterClient makes five.
    for (const char *name : { "INCounter*", "INCounter?lient", "*", "incounterclient" }) {
        EXPECT_EQ(ContextParameters::parameterForName(*context, QString::fromLatin1(name)), nullptr) << name;
        ContextParameters::setParameterObjectValue(*context, qint64(1), QString::fromLatin1(name));
    }
    EXPECT_EQ(ContextParameters::parameterObjectValueForName(*context, QStringLiteral("INCounterClient")), qint64(7))
        << "writing under a pattern never reaches another parameter";
    EXPECT_EQ(parameterCount(*context), 5);
}

TEST_F(ParametersTest, Proxy_ReadsAndWritesParametersAsKeysAndFollowsLongerPaths)
{
    // The proxy is given the fixture's raw context pointer; keys are parameter names.
    INProxyParams params(context.get());
    auto *taxGroup = insert<MOTaxGroup>();
    taxGroup->setName(QStringLiteral("Standard"));
    params.setValueForKey(taxGroup->toVariant(), QStringLiteral("INDefaultTaxGroup"));
    params.setValueForKeyPath(qint64(12), QStringLiteral("INCounterItem"));
    // The first key of the path reads the stored tax group, and the rest of the path reads that
    // group's name.
    EXPECT_EQ(params.valueForKeyPath(QStringLiteral("INDefaultTaxGroup.name")), QStringLiteral("Standard"));
    EXPECT_EQ(ContextParameters::parameterObjectValueForName(*context, QStringLiteral("INCounterItem")), qint64(12));
    EXPECT_FALSE(params.valueForKey(QStringLiteral("NeverSet")).isValid());
    // An unset first key ends the path with an invalid value.
    EXPECT_FALSE(params.valueForKeyPath(QStringLiteral("NeverSet.name")).isValid());

    // Resetting the fixture's pointer closes the context; the proxy then reports no context and
    // reads every key as invalid.
    context.reset();
    EXPECT_EQ(params.managedObjectContext(), nullptr) << "the proxy does not keep a closed context";
    EXPECT_FALSE(params.valueForKey(QStringLiteral("INCounterItem")).isValid());
}

TEST_F(ParametersTest, GroupNames_MatchExactly)
{
    auto *standard = insert<MOItemGroup>();
    standard->setName(QStringLiteral("Standard"));
    // Two groups share the name "Books" so that the test shows which one a duplicate name returns.
    auto *older = insert<MOItemGroup>();
    older->setName(QStringLiteral("Books"));
    auto *newer = insert<MOItemGroup>();
    newer->setName(QStringLiteral("Books"));
    EXPECT_EQ(MOItemGroup::itemGroupForName(QStringLiteral("Standard"), *context), standard);
    EXPECT_EQ(MOItemGroup::itemGroupForName(QStringLiteral("Books"), *context), newer) << "the last one fetched";
    // Patterns, another letter case and the empty name each match no group.
    for (const char *name : { "Stand*", "Standar?", "*", "standard", "" })
        EXPECT_EQ(MOItemGroup::itemGroupForName(QString::fromLatin1(name), *context), nullptr) << name;
}
