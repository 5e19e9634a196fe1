#include "ObjectStoreFixture.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/QueryPlanner.h"
#include "Platform/Predicates/ComparisonPredicate.h"

namespace {

enum class InSql { Whole, Part, Nothing };

QueryPlan planFor(const QString &format, const QList<SortDescriptor> &sort = {},
                  const QueryPlanner::ReadsStoredValue &reads = {}, const QVariantList &arguments = {},
                  const QueryPlanner::Prepares &prepares = {}, int fetchLimit = 0)
{
    const EntityDescription *book = libraryModel()->entity(QStringLiteral("Book"));
    QueryPlanner::Classes classes;
    classes.objectKey = [](const QVariant &) { return std::optional<qint64>(42); };
    classes.readsStoredValue = reads ? reads : [](const EntityDescription &, const QString &) { return true; };
    classes.computedKeyEquivalent = [](const EntityDescription &, const ComparisonPredicate &comparison) {
        // "isLong" is a computed key the class says is "pages > 300"; "isShort" only narrows to "pages < 100",
        // where those under 10 pages surely are short. "isThin" narrows to a predicate that itself only
        // narrows in SQL, where those under 5 pages surely are thin; "isSlim" narrows to "isShort", naming no
        // rows of its own.
        const QString key = comparison.leftExpression()->keyPath();
        const bool yes = comparison.rightExpression()->constantValue() == QVariant(true);
        if (key == QLatin1String("isLong") && comparison.operatorType() == ComparisonPredicate::Operator::EqualTo && yes)
            return QueryPlanner::Equivalent { Predicate::parse(QStringLiteral("pages > 300")), true, {}, {} };
        if (key == QLatin1String("isShort"))
            return QueryPlanner::Equivalent { Predicate::parse(QStringLiteral("pages < 100")), false,
                                              Predicate::parse(QStringLiteral("pages < 10")), {} };
        if (key == QLatin1String("isThin"))
            return QueryPlanner::Equivalent { Predicate::parse(QStringLiteral("pages < 50 AND summary CONTAINS 'x'")),
                                              false, Predicate::parse(QStringLiteral("pages < 5")), {} };
        if (key == QLatin1String("isSlim"))
            return QueryPlanner::Equivalent { Predicate::parse(QStringLiteral("isShort == YES")), false, {}, {} };
        // "isBrief" narrows to a condition on the price too, or else on the pages alone.
        if (key == QLatin1String("isBrief"))
            return QueryPlanner::Equivalent { Predicate::parse(QStringLiteral("pages < 20 AND price > 1")), false,
                                              Predicate::parse(QStringLiteral("pages < 3")),
                                              Predicate::parse(QStringLiteral("pages < 30")) };
        // "isLean", "isLank" and "isTerse" name sure rows only among those they narrow to: "isLean" narrows
        // exactly in SQL, "isLank" only in part, "isTerse" to a condition on the price or else the pages.
        const PredicatePtr dear = Predicate::parse(QStringLiteral("price > 1"));
        if (key == QLatin1String("isLean"))
            return QueryPlanner::Equivalent { Predicate::parse(QStringLiteral("pages < 40")), false, dear, {}, true };
        if (key == QLatin1String("isLank"))
            return QueryPlanner::Equivalent { Predicate::parse(QStringLiteral("pages < 40 AND summary CONTAINS 'x'")),
                                              false, dear, {}, true };
        if (key == QLatin1String("isTerse"))
            return QueryPlanner::Equivalent { Predicate::parse(QStringLiteral("pages < 20 AND price > 1")), false,
                                              Predicate::parse(QStringLiteral("pages < 3")),
                                              Predicate::parse(QStringLiteral("pages < 30")), true };
        // "isChaptered" is exactly "some chapter has a number".
        if (key == QLatin1String("isChaptered"))
            return QueryPlanner::Equivalent { Predicate::parse(QStringLiteral("ANY chapters.number != nil")), true,
                                              {}, {} };
        return QueryPlanner::Equivalent();
    };
    classes.prepares = prepares;
    QueryPlanner planner(*book, book->concreteEntities(), classes);
    FetchRequest request(QStringLiteral("Book"),
                         format.isEmpty() ? PredicatePtr() : Predicate::parse(format, arguments), sort);
    request.fetchLimit = fetchLimit;
    return planner.plan(request);
}

InSql inSql(const QueryPlan &plan)
{
    if (!plan.residual)
        return InSql::Whole;
    return plan.where == QLatin1String("1") ? InSql::Nothing : InSql::Part;
}

// A contact whose label falls back to its street when it has none: a stored key the class answers itself.
class LabelledContact : public ManagedObject
{
public:
    QVariant valueForKey(const QString &key) const override
    {
        if (key == QLatin1String("label")) {
            const QVariant label = ManagedObject::valueForKey(key);
            return label.isNull() ? ManagedObject::valueForKey(QStringLiteral("street")) : label;
        }
        return ManagedObject::valueForKey(key);
    }
    bool answersStoredKeyItself(const QString &key) const override { return key == QLatin1String("label"); }
};

// A parcel's weight is the figure it keeps when it has one, else its grams: the class sorts the weight as
// its kept column wherever that is known.
class WeighedParcel : public ManagedObject
{
public:
    QVariant valueForKey(const QString &key) const override
    {
        if (key == QLatin1String("weight")) {
            const QVariant kept = ManagedObject::valueForKey(QStringLiteral("keptWeight"));
            return kept.isValid() ? kept : ManagedObject::valueForKey(QStringLiteral("grams"));
        }
        return ManagedObject::valueForKey(key);
    }
};

} // namespace

TEST(QueryPlanner, Predicates_RunInSqlWhereSqlJudgesThemAsMemoryDoes)
{
    const struct
    {
        const char *format;
        InSql expected;
    } cases[] = {
        { "title == 'a'", InSql::Whole },
        { "title !=[cd] 'a'", InSql::Whole },
        { "title BEGINSWITH[c] 'a' OR title ENDSWITH 'b' OR title LIKE '*c?'", InSql::Whole },
        { "title CONTAINS[cd] 'abc' AND NOT (pages BETWEEN {1, 5})", InSql::Whole },
        { "price > 0.1 AND weight < 3 AND copies IN {1, 2, nil}", InSql::Whole },
        { "published > CAST(\"2026-03-10T00:00:00.000Z\", \"Date\") AND inPrint == YES", InSql::Whole },
        { "published BETWEEN FUNCTION(now(), 'nosuchfunction')", InSql::Whole },
        { "author.name ==[c] 'x' AND author.publisher.name != nil", InSql::Whole },
        { "ANY chapters.number > 2 AND ALL chapters.heading BEGINSWITH 'a'", InSql::Whole },
        { "NONE chapters.heading == 'x'", InSql::Whole },
        { "chapters.@count > 2 AND author.books.@count < 3", InSql::Whole },
        { "author == %@ AND SELF != %@", InSql::Whole },
        { "ANY notes.text == 'x'", InSql::Whole },
        { "5 < pages", InSql::Whole },
        { "'x' IN title", InSql::Whole },
        { "isLong == YES AND NOT (isLong == YES)", InSql::Whole },
        { "isShort == YES", InSql::Part },
        { "isLong == NO", InSql::Nothing },
        { "ANY author.books.isLong == YES", InSql::Whole },
        { "ANY author.books.isShort == YES", InSql::Part },
        { "ALL author.books.isLong == YES", InSql::Nothing },
        { "ANY author.books.isLong == NO", InSql::Nothing },
        { "title MATCHES 'a.*'", InSql::Nothing },
        { "summary CONTAINS 'x'", InSql::Nothing },
        { "scratch == 'x'", InSql::Nothing },
        { "extra == nil", InSql::Nothing },
        { "ANY shelves.label == 'x'", InSql::Nothing },
        { "title == author.name", InSql::Nothing },
        { "price > author.books.@sum.price AND author.books.@sum.price >= 1.5", InSql::Whole },
        { "pages <= chapters.@count", InSql::Whole },
        { "price == author.books.@sum.price", InSql::Nothing },
        { "weight < price", InSql::Nothing },
        { "chapters.@sum.number > 2", InSql::Nothing },
        { "pages > 5 AND summary CONTAINS 'x'", InSql::Part },
        { "(pages > 5 AND summary CONTAINS 'x') OR title == 'y'", InSql::Part },
        { "pages > 5 OR summary CONTAINS 'x'", InSql::Nothing },
        { "NOT (pages > 5 AND summary CONTAINS 'x')", InSql::Nothing },
    };
    for (const auto &test : cases) {
        QVariantList arguments;
        if (QString::fromLatin1(test.format).contains(QLatin1String("%@")))
            arguments = { QVariant(), QVariant() };
        const QueryPlan plan = planFor(QString::fromLatin1(test.format), {}, {}, arguments);
        EXPECT_EQ(inSql(plan), test.expected) << test.format << " gives WHERE " << plan.where.toStdString();
    }
}

// A search of several keys of the same members ("any contact's first name, last name or e-mail") reads
// each object's members once, not once per key, whatever else of theirs each test reads.
TEST(QueryPlanner, AnysOfAnOrOverTheSameMembers_ReadThemOnce)
{
    const struct
    {
        const char *format;
        qsizetype exists;
    } cases[] = {
        { "ANY chapters.number > 2 OR ANY chapters.heading == 'x'", 1 },
        { "ANY chapters.number > 2 OR title == 'y' OR ANY chapters.heading == 'x'", 1 },
        { "ANY chapters.number > 2 OR ANY notes.text == 'x' OR ANY chapters.heading == 'x'", 2 },
        { "ANY chapters.number > 2 AND ANY chapters.heading == 'x'", 2 },
        { "(ANY chapters.number > 2 AND title == 'y') OR ANY chapters.heading == 'x'", 2 },
        { "ANY chapters.book.title == 'x' OR ANY chapters.number > 2 OR ANY chapters.book.pages > 3", 1 },
        { "title == 'y' OR ANY chapters.book.title == 'x' OR ANY chapters.book.author.name == 'z'", 1 },
    };
    for (const auto &test : cases) {
        for (const char *beside : { "", " AND pages > 1" }) {
            // Alone, the condition names the rows it reads (IN); beside another, each row is tested (EXISTS).
            const QString format
                = QLatin1Char('(') + QString::fromLatin1(test.format) + QLatin1Char(')') + QLatin1String(beside);
            const QueryPlan plan = planFor(format);
            EXPECT_EQ(inSql(plan), InSql::Whole) << format.toStdString();
            EXPECT_EQ(plan.where.count(QLatin1String("(SELECT ")), test.exists)
                << format.toStdString() << " gives WHERE " << plan.where.toStdString();
        }
    }
}

// A request's only condition, where it asks for some member that passes a test, reads the passing members
// once and only the rows they name (IN): 100,000 clients are not each tested for the few that owe. Beside
// another condition, under a NOT or in an OR with others, in a limited list and for ALL, each row is tested.
TEST(QueryPlanner, OnlyConditionOverMembers_NamesTheRowsItReads)
{
    const struct
    {
        const char *format;
        int fetchLimit;
        bool names;
    } cases[] = {
        { "ANY chapters.number > 2", 0, true },
        { "ANY chapters.number > 2 OR ANY chapters.heading == 'x'", 0, true },
        { "ANY chapters.number > 2 AND ANY notes.text == 'x'", 0, false },
        { "ANY chapters.book.title == 'x'", 0, true },
        { "ANY author.books.pages > 100", 0, true },
        { "isChaptered == YES", 0, true },
        { "ANY chapters.number > 2 AND title == 'y'", 0, false },
        { "isChaptered == YES AND title == 'y'", 0, false },
        // An OR of the rows' own tests and ANYs: every row is read for its own tests, each group of members
        // once for the owners it names.
        { "ANY chapters.number > 2 OR title == 'y'", 0, true },
        { "title == 'y' OR ANY chapters.heading == 'x' OR ANY notes.text == 'z' OR ANY chapters.number > 2", 0, true },
        { "(ANY chapters.number > 2 OR title == 'y') AND isChaptered == YES", 0, false },
        { "ANY chapters.number > 2 OR title == 'y'", 10, false },
        { "NOT (ANY chapters.number > 2 OR title == 'y')", 0, false },
        { "NOT (ANY chapters.number > 2)", 0, false },
        { "NONE chapters.number > 2", 0, false },
        { "ALL chapters.number > 2", 0, false },
        { "ANY chapters.number > 2", 10, false },
    };
    for (const auto &test : cases) {
        const QueryPlan plan = planFor(QString::fromLatin1(test.format), {}, {}, {}, {}, test.fetchLimit);
        EXPECT_EQ(inSql(plan), InSql::Whole) << test.format;
        EXPECT_EQ(plan.where.contains(QLatin1String(" IN (SELECT ")), test.names)
            << test.format << " gives WHERE " << plan.where.toStdString();
        EXPECT_EQ(plan.where.contains(QLatin1String("EXISTS")), !test.names) << test.format;
    }
    // Beside what names rows, an ANY the OR holds under a NOT still tests each row.
    const QueryPlan mixed = planFor(QStringLiteral("ANY chapters.number > 2 OR NOT (ANY notes.text == 'z')"));
    EXPECT_EQ(mixed.where.count(QLatin1String(" IN (SELECT ")), 1) << mixed.where.toStdString();
    EXPECT_EQ(mixed.where.count(QLatin1String("EXISTS")), 1) << mixed.where.toStdString();
}

TEST(QueryPlanner, RowsTheClassSaysSurelyMatch_AreNamedWhereTheyAloneAreLeftToMemory)
{
    EXPECT_FALSE(planFor(QStringLiteral("isShort == YES")).sure.isEmpty());
    EXPECT_FALSE(planFor(QStringLiteral("isShort == YES AND title == 'a'")).sure.isEmpty());
    // The class's sure rows count however its narrowing compiles.
    const QueryPlan thin = planFor(QStringLiteral("isThin == YES"));
    EXPECT_EQ(inSql(thin), InSql::Part);
    EXPECT_FALSE(thin.sure.isEmpty());
    // Nested ANDs are one AND: the comparison is the one term left to memory.
    const QueryPlan nested = planFor(QStringLiteral("(title == 'a' AND (isShort == YES AND pages > 2)) AND price > 1"));
    EXPECT_FALSE(nested.sure.isEmpty());
    ASSERT_TRUE(nested.residual);
    EXPECT_EQ(nested.residual->predicateFormat(), QStringLiteral("isShort == YES"));
    // Rows named only among those the class narrows to count only where SQL narrows exactly so.
    EXPECT_FALSE(planFor(QStringLiteral("isLean == YES")).sure.isEmpty());
    EXPECT_FALSE(planFor(QStringLiteral("isLean == YES AND title == 'a'")).sure.isEmpty());
    EXPECT_EQ(inSql(planFor(QStringLiteral("isLank == YES"))), InSql::Part);
    EXPECT_TRUE(planFor(QStringLiteral("isLank == YES")).sure.isEmpty());
    for (const char *format : { "isShort == YES AND summary CONTAINS 'x'", "isShort == YES OR title == 'a'",
                                "NOT (isShort == YES)", "isLong == YES", "pages > 5", "isSlim == YES",
                                "(isShort == YES AND pages > 2) AND (summary CONTAINS 'x' AND price > 1)" })
        EXPECT_TRUE(planFor(QString::fromLatin1(format)).sure.isEmpty()) << format;
}

// A part SQLite refuses (here: any that reads a price or a rating) is left to memory as if SQL had no
// equivalent for it, taking back the parameters and joins it added; a computed key's refused equivalent
// gives way to its plainer one.
TEST(QueryPlanner, PartsSqliteRefuses_AreLeftToMemory)
{
    const QueryPlanner::Prepares refusing = [](const QString &sql) {
        return !sql.contains(QLatin1String("\"price\"")) && !sql.contains(QLatin1String("\"rating\""));
    };
    const struct
    {
        const char *format;
        InSql inSql;
        const char *residual; // empty: the whole predicate
        qsizetype parameters;
    } cases[] = {
        { "price > 1", InSql::Nothing, "", 0 },
        { "title == 'a' AND price > 1", InSql::Part, "price > 1", 1 },
        { "author.rating > 2 AND title == 'a'", InSql::Part, "author.rating > 2", 1 },
        { "title == 'a' OR price > 1", InSql::Nothing, "", 0 },
        { "pages > 2 AND isBrief == YES", InSql::Part, "isBrief == YES", 3 },
    };
    for (const auto &test : cases) {
        const QueryPlan plan = planFor(QString::fromLatin1(test.format), {}, {}, {}, refusing);
        EXPECT_EQ(inSql(plan), test.inSql) << test.format;
        ASSERT_TRUE(plan.residual) << test.format;
        EXPECT_EQ(plan.residual->predicateFormat(),
                  Predicate::parse(QString::fromLatin1(*test.residual ? test.residual : test.format))->predicateFormat())
            << test.format;
        EXPECT_TRUE(refusing(plan.where) && refusing(plan.sure)) << test.format;
        EXPECT_TRUE(plan.joins.isEmpty()) << test.format;
        EXPECT_EQ(plan.parameters.size(), test.parameters) << test.format;
    }
    // The plainer equivalent narrows, and the class's sure rows still count.
    const QueryPlan brief = planFor(QStringLiteral("isBrief == YES"), {}, {}, {}, refusing);
    EXPECT_EQ(inSql(brief), InSql::Part);
    EXPECT_FALSE(brief.sure.isEmpty());
    // Where they were named only among the rows of the refused equivalent, the plainer one names none.
    EXPECT_FALSE(planFor(QStringLiteral("isTerse == YES")).sure.isEmpty());
    const QueryPlan terse = planFor(QStringLiteral("isTerse == YES"), {}, {}, {}, refusing);
    EXPECT_EQ(inSql(terse), InSql::Part);
    EXPECT_TRUE(terse.sure.isEmpty());
    // Sure rows SQLite refuses are dropped, the narrowing kept.
    const QueryPlanner::Prepares refusingSure = [](const QString &sql) {
        return sql.contains(QLatin1String("(1) IS TRUE FROM"));
    };
    const QueryPlan unsure = planFor(QStringLiteral("isShort == YES"), {}, {}, {}, refusingSure);
    EXPECT_EQ(inSql(unsure), InSql::Part);
    EXPECT_TRUE(unsure.sure.isEmpty());
}

TEST(QueryPlanner, SortDescriptors_RunInSqlOnlyWhenEveryOneCan)
{
    using Comparison = SortDescriptor::Comparison;
    EXPECT_TRUE(planFor({}, { SortDescriptor(QStringLiteral("title"), true, Comparison::Natural),
                              SortDescriptor(QStringLiteral("price"), false),
                              SortDescriptor(QStringLiteral("author.name"), true, Comparison::CaseInsensitive) })
                    .sortedInSql);
    for (const char *key : { "summary", "author", "extra", "chapters.heading", "author.books.@sum.price" }) {
        const QueryPlan plan = planFor({}, { SortDescriptor(QStringLiteral("title")), SortDescriptor(QString::fromLatin1(key)) });
        EXPECT_FALSE(plan.sortedInSql) << key;
        EXPECT_TRUE(plan.orderBy.isEmpty()) << key;
    }
}

TEST(QueryPlanner, KeysTheClassAnswersItself_StayInMemory)
{
    const QueryPlan plan = planFor(QStringLiteral("title == 'a' AND pages > 1"), { SortDescriptor(QStringLiteral("title")) },
                                   [](const EntityDescription &, const QString &key) { return key != QLatin1String("title"); });
    EXPECT_EQ(inSql(plan), InSql::Part);
    EXPECT_EQ(plan.residual->predicateFormat(), QStringLiteral("title == \"a\""));
    EXPECT_FALSE(plan.sortedInSql);

    ObjectClassRegistry::registerClass<LabelledContact>(QStringLiteral("LabelledContact"));
    const ManagedObjectModelPtr model = ManagedObjectModel::fromJson(R"({"version":"Contacts1","entities":[
        {"name":"Contact","className":"LabelledContact","attributes":[
            {"name":"label","type":"string"},{"name":"street","type":"string"}]}]})");
    ASSERT_TRUE(model);
    QTemporaryDir dir;
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    ASSERT_TRUE(coordinator->addPersistentStore(dir.filePath(QStringLiteral("Contacts.db"))));
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    context.insertNewObject(QStringLiteral("Contact"))->setValueForKey(QStringLiteral("Main Street"), QStringLiteral("street"));
    ASSERT_TRUE(context.save());
    const FetchRequest request(QStringLiteral("Contact"), Predicate::parse(QStringLiteral("label BEGINSWITH 'Main'")));
    EXPECT_EQ(context.executeFetchRequest(request).size(), 1);
    EXPECT_EQ(context.countForFetchRequest(request), 1);
}

// A computed key whose class names a stored column for its order sorts in SQL by that column, in a context
// without unsaved changes, while every row selected keeps the column: a list then takes keys only (faults).
// One row without it makes the order memory's, which computes the key.
TEST(QueryPlanner, ComputedKeyWithAStoredOrder_SortsInSqlWhereEveryRowKeepsIt)
{
    ObjectClassRegistry::registerClass<WeighedParcel>(QStringLiteral("WeighedParcel"));
    ObjectClassRegistry::registerOrderEquivalent(QStringLiteral("WeighedParcel"), QStringLiteral("weight"),
                                                 QStringLiteral("keptWeight"));
    const ManagedObjectModelPtr model = ManagedObjectModel::fromJson(R"({"version":"Parcels1","entities":[
        {"name":"Parcel","className":"WeighedParcel","attributes":[
            {"name":"name","type":"string"},{"name":"grams","type":"int32"},{"name":"keptWeight","type":"int32"}]}]})");
    ASSERT_TRUE(model);
    QTemporaryDir dir;
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    ASSERT_TRUE(coordinator->addPersistentStore(dir.filePath(QStringLiteral("Parcels.db"))));
    ManagedObjectContext writer;
    writer.setPersistentStoreCoordinator(coordinator);
    const struct
    {
        const char *name;
        int grams;
    } parcels[] = { { "heavy", 900 }, { "light", 100 }, { "middle", 500 } };
    for (const auto &parcel : parcels) {
        ManagedObject *made = writer.insertNewObject(QStringLiteral("Parcel"));
        made->setValueForKey(QString::fromLatin1(parcel.name), QStringLiteral("name"));
        made->setValueForKey(parcel.grams, QStringLiteral("grams"));
        made->setValueForKey(parcel.grams, QStringLiteral("keptWeight"));
    }
    ASSERT_TRUE(writer.save());

    const auto listed = [&](bool *faults) {
        ManagedObjectContext reader;
        reader.setPersistentStoreCoordinator(coordinator);
        FetchRequest request(QStringLiteral("Parcel"), {}, { SortDescriptor(QStringLiteral("weight"), false) });
        request.fetchBatchSize = 10;
        QStringList names;
        *faults = true;
        const QList<ManagedObject *> found = reader.executeFetchRequest(request);
        for (ManagedObject *object : found)
            *faults = *faults && object->isFault();
        for (ManagedObject *object : found)
            names << object->valueForKey(QStringLiteral("name")).toString();
        return names;
    };
    bool faults = false;
    EXPECT_EQ(listed(&faults), (QStringList { "heavy", "middle", "light" }));
    EXPECT_TRUE(faults) << "SQL's order, so only keys were read";

    // The light parcel keeps no figure: its weight is its grams, which memory reads.
    ManagedObject *light = writer.executeFetchRequest(FetchRequest(
        QStringLiteral("Parcel"), Predicate::parse(QStringLiteral("name == 'light'")))).first();
    light->setValueForKey(QVariant(), QStringLiteral("keptWeight"));
    light->setValueForKey(1000, QStringLiteral("grams"));
    ASSERT_TRUE(writer.save());
    EXPECT_EQ(listed(&faults), (QStringList { "light", "heavy", "middle" }));
    EXPECT_FALSE(faults) << "memory's order";
}
