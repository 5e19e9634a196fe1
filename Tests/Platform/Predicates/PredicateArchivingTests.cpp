/*
 * Tests that predicates survive keyed archiving. Parsed formats and constant arguments must come
 * back equal, object constants must be refused with an error, and archives that break the reader's
 * rules must be rejected. The helpers forge archive entries directly through KeyedArchiver. A test
 * can thus write class names and keys that Predicate's own archiving never produces, and check
 * that fromArchivedData reports an error instead of returning a predicate.
 */
#include "Platform/Archive/ForgedEntry.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/PlainObject.h"
#include "Platform/Predicates/Predicate.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// Forges an Expression entry of type keyPath carrying the given name. The nameless case below is
// this entry without its name key.
std::shared_ptr<ForgedEntry> keyPath(const QString &name)
{
    return std::make_shared<ForgedEntry>(QStringLiteral("Expression"), [name](KeyedArchiver &archiver) {
        archiver.encodeString(QStringLiteral("keyPath"), QStringLiteral("type"));
        archiver.encodeString(name, QStringLiteral("name"));
    });
}

// The sides default to key paths a and b. The lambda captures the shared pointers by value, so the
// side entries live as long as this one.
std::shared_ptr<ForgedEntry> comparison(const QString &op, std::shared_ptr<ForgedEntry> left = keyPath("a"),
                                        std::shared_ptr<ForgedEntry> right = keyPath("b"))
{
    return std::make_shared<ForgedEntry>(QStringLiteral("ComparisonPredicate"), [=](KeyedArchiver &archiver) {
        archiver.encodeObject(left.get(), QStringLiteral("left"));
        archiver.encodeObject(right.get(), QStringLiteral("right"));
        archiver.encodeString(op, QStringLiteral("operator"));
    });
}

// Archives and reads back through the public calls. Failures are reported with EXPECT, not ASSERT,
// and then a null predicate is returned, which each caller checks with ASSERT_TRUE before
// comparing.
PredicatePtr roundTripped(const PredicatePtr &predicate)
{
    Error error;
    const QByteArray data = predicate->archivedData(&error);
    EXPECT_FALSE(data.isEmpty()) << error.localizedDescription().toStdString();
    const PredicatePtr back = Predicate::fromArchivedData(data, &error);
    EXPECT_TRUE(back) << error.localizedDescription().toStdString();
    return back;
}

} // namespace

TEST(PredicateArchiving, RoundTrip_GivesAnEqualPredicate)
{
    // The formats cover quantifiers, bracketed options, nil and boolean literals, functions,
    // casts, sets, variables and nested compounds, so many expression and predicate kinds pass
    // through the archive.
    const char *const formats[] = {
        "gross > 100.50 AND client.name BEGINSWITH[cd] 'ann'",
        "ANY lineItems.quantity > 3 OR ALL lineItems.quantity >= -2 OR NONE tags == 'c'",
        "NOT (a == nil) AND b != YES AND c == NO",
        "entryDate between FUNCTION(now(),'rangeForCurrentDay')",
        "entryDate BETWEEN FUNCTION(CAST('2026-03-10T00:00:00.000Z', 'Date'), 'rangeForCurrentDay')",
        "entryDate < CAST('2026-03-10T00:00:00.000Z', 'Date')",
        "paymentStatus in {'overdue', 'open', nil, 3, 2.5}",
        "value == {1, $x} AND $source.name == 'w' AND SELF == $object",
        "FUNCTION($source, 'migratedValue:', 2, 'x') == 'y'",
        "name MATCHES '^a.*' AND name LIKE[c] 'a?*' AND tags CONTAINS 'x' AND 'x' IN name",
        "data == CAST('AAEC', 'Data') AND count == 99999999999999999999",
        "TRUEPREDICATE",
        "FALSEPREDICATE OR (a == 1 AND (b == 2 OR c == 3))",
    };
    for (const char *format : formats) {
        SCOPED_TRACE(format);
        const PredicatePtr predicate = Predicate::parse(QString::fromUtf8(format));
        ASSERT_TRUE(predicate);
        const PredicatePtr back = roundTripped(predicate);
        ASSERT_TRUE(back);
        // Equality of the trees is the check; the printed format only shows what came back when it
        // fails.
        EXPECT_TRUE(*back == *predicate) << back->predicateFormat().toStdString();
    }
}

TEST(PredicateArchiving, Constants_KeepTheirKinds)
{
    // A Decimal, a map holding a Decimal and a UTC date with milliseconds are constants whose kind
    // the archive must keep. Evaluating the restored predicate against a record with the original
    // value shows the constant still matches it.
    const QVariantMap record { { QStringLiteral("amount"), QVariant::fromValue(Decimal::fromString(u"0.10")) },
                               { QStringLiteral("name"), QStringLiteral("x") } };
    const QVariantList arguments { QVariant::fromValue(Decimal::fromString(u"12.50")), record,
                                   QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999), Qt::UTC) };
    for (const QVariant &argument : arguments) {
        const PredicatePtr predicate = Predicate::parse(QStringLiteral("value == %@"), { argument });
        const PredicatePtr back = roundTripped(predicate);
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == *predicate);
        EXPECT_TRUE(back->evaluate(QVariantMap { { QStringLiteral("value"), argument } }));
    }
}

TEST(PredicateArchiving, ObjectConstants_FailWithAnError)
{
    // A plain object as %@ has no stored form, so archivedData must give empty data and an error
    // saying it cannot be stored.
    PlainObject object;
    const PredicatePtr predicate = Predicate::parse(QStringLiteral("client == %@"), { object.variant() });
    Error error;
    EXPECT_TRUE(predicate->archivedData(&error).isEmpty());
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("cannot be stored")))
        << error.localizedDescription().toStdString();
}

TEST(PredicateArchiving, DamagedArchives_GiveAnErrorNotAPredicate)
{
    // Make sure the classes are registered, as they are after the first read.
    Predicate::fromArchivedData({});
    // NOT with two subpredicates, each of them valid on its own, so only the count can make the
    // read fail.
    const auto notOfTwo
        = std::make_shared<ForgedEntry>(QStringLiteral("CompoundPredicate"), [](KeyedArchiver &archiver) {
              archiver.encodeString(QStringLiteral("NOT"), QStringLiteral("type"));
              archiver.encodeArrayOfObjects(QList<std::shared_ptr<ForgedEntry>> { comparison("=="), comparison("==") },
                                            QStringLiteral("subpredicates"));
          });
    // XOR is a compound type the reader must refuse, though its single subpredicate is valid.
    const auto xorCompound
        = std::make_shared<ForgedEntry>(QStringLiteral("CompoundPredicate"), [](KeyedArchiver &archiver) {
              archiver.encodeString(QStringLiteral("XOR"), QStringLiteral("type"));
              archiver.encodeArrayOfObjects(QList<std::shared_ptr<ForgedEntry>> { comparison("==") },
                                            QStringLiteral("subpredicates"));
          });
    // An expression stands where a predicate belongs: the subpredicate array holds a key path.
    const auto expressionAsSubpredicate
        = std::make_shared<ForgedEntry>(QStringLiteral("CompoundPredicate"), [](KeyedArchiver &archiver) {
              archiver.encodeString(QStringLiteral("AND"), QStringLiteral("type"));
              archiver.encodeArrayOfObjects(QList<std::shared_ptr<ForgedEntry>> { keyPath("a") },
                                            QStringLiteral("subpredicates"));
          });
    const auto nameless = std::make_shared<ForgedEntry>(QStringLiteral("Expression"), [](KeyedArchiver &archiver) {
        archiver.encodeString(QStringLiteral("keyPath"), QStringLiteral("type"));
    });
    // A constant whose Decimal text is no number.
    const auto badDecimal = std::make_shared<ForgedEntry>(QStringLiteral("Expression"), [](KeyedArchiver &archiver) {
        archiver.encodeString(QStringLiteral("constant"), QStringLiteral("type"));
        archiver.encodeObject(QVariantMap { { QStringLiteral("Decimal"), QStringLiteral("twelve") } },
                              QStringLiteral("constant"));
    });
    const auto options
        = std::make_shared<ForgedEntry>(QStringLiteral("ComparisonPredicate"), [](KeyedArchiver &archiver) {
              archiver.encodeObject(keyPath("a").get(), QStringLiteral("left"));
              archiver.encodeObject(keyPath("b").get(), QStringLiteral("right"));
              archiver.encodeString(QStringLiteral("=="), QStringLiteral("operator"));
              // 64 is an options value the reader must refuse. Everything else in this comparison
              // is well formed, so only the options can make it fail.
              archiver.encodeInt32(64, QStringLiteral("options"));
          });
    const struct
    {
        const char *what;
        std::shared_ptr<ForgedEntry> root;
    } cases[] = {
        { "unknown operator", comparison("~~") },
        { "missing right side", comparison("==", keyPath("a"), nullptr) },
        { "NOT of two", notOfTwo },
        { "unknown compound", xorCompound },
        { "expression as subpredicate", expressionAsSubpredicate },
        { "key path without name", comparison("==", nameless) },
        { "damaged Decimal", comparison("==", keyPath("a"), badDecimal) },
        { "unknown options", options },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Error error;
        // The forged root must archive, so a case's failure can only come from reading it back.
        // ASSERT stops a case whose archive could not be made at all.
        const QByteArray data = KeyedArchiver::archivedData(*c.root, &error);
        ASSERT_FALSE(data.isEmpty()) << error.localizedDescription().toStdString();
        EXPECT_FALSE(Predicate::fromArchivedData(data, &error));
        EXPECT_FALSE(error.isNull());
    }
    Error error;
    // Bytes that are no readable archive at all must also give an error, not a predicate.
    EXPECT_FALSE(Predicate::fromArchivedData(QByteArray("bplist00 and then nothing sensible"), &error));
    EXPECT_FALSE(error.isNull());
}
