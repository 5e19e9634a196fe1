// Feeds arbitrary text to the predicate parser. Beyond "no crash, no leak, no undefined behaviour" it checks
// what callers rely on: whatever parses prints back to a text that parses to an equal predicate, printing
// is stable, and evaluation against a small record neither throws nor crashes.
#include "Platform/Foundation/Decimal.h"
#include "Platform/Predicates/Predicate.h"

#include <QDateTime>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// Values for the format's placeholders: strings, integer, Decimal, double, list, bool and a null
// QVariant. Each kind of substitution can then be reached. It is built once and shared by both
// parses, so the round trip substitutes identical values.
const QVariantList &arguments()
{
    static const QVariantList values {
        QStringLiteral("name"),
        qint64(42),
        QVariant::fromValue(Decimal::fromString(u"12.50")),
        0.25,
        QVariantList { 1, QStringLiteral("x") },
        QStringLiteral("client.name"),
        true,
        QVariant(),
    };
    return values;
}

// The object evaluation runs against. Its nested map under client and its list of maps under
// lineItems give key paths reaching into a sub-object or into list elements something to resolve.
const QVariant &record()
{
    static const QVariant value = QVariantMap {
        { QStringLiteral("name"), QStringLiteral("Ann Ärzte") },
        { QStringLiteral("gross"), QVariant::fromValue(Decimal::fromString(u"119.00")) },
        { QStringLiteral("net"), qint64(100) },
        { QStringLiteral("rate"), 0.19 },
        { QStringLiteral("date"), QDateTime(QDate(2026, 3, 10), QTime(9, 30), Qt::UTC) },
        { QStringLiteral("tags"), QVariantList { QStringLiteral("a"), QStringLiteral("b") } },
        { QStringLiteral("client"), QVariantMap { { QStringLiteral("name"), QStringLiteral("Bea") } } },
        { QStringLiteral("lineItems"),
          QVariantList { QVariantMap { { QStringLiteral("quantity"), 2 } },
                         QVariantMap { { QStringLiteral("quantity"), 3 } } } },
    };
    return value;
}

// Prints the reason, the fuzz input and the printed form before aborting, so a failing case can be
// read without a debugger.
[[noreturn]] void failWith(const char *what, const QString &format, const QString &printed)
{
    std::fprintf(stderr, "%s\n  input:   %s\n  printed: %s\n", what, qPrintable(format), qPrintable(printed));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString format = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const PredicatePtr predicate = Predicate::parse(format, arguments());
    if (!predicate)
        return 0;
    // Three checks follow: the printed form must parse, parse to an equal predicate, and print to
    // the same text again.
    const QString printed = predicate->predicateFormat();
    Error error;
    const PredicatePtr again = Predicate::parse(printed, arguments(), &error);
    if (!again)
        failWith(qPrintable(QStringLiteral("printed form does not parse: ") + error.localizedDescription()), format,
                 printed);
    if (!(*predicate == *again))
        failWith("printed form parses to a different predicate", format, printed);
    if (again->predicateFormat() != printed)
        failWith("printing is not stable", format, printed);
    // The result is ignored. With LIMIT bound to 5, evaluation only has to return.
    predicate->evaluate(record(), { { QStringLiteral("LIMIT"), 5 } });
    return 0;
}
