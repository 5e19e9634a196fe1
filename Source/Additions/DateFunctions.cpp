/*
 * Registers date-range functions that stored filters call by name with the predicate function
 * registry. Each function checks the filter's operand, and for counted ranges its argument, before
 * calling the matching `DateAdditions` range. A bad operand or argument makes the function give a
 * null QVariant instead of a range. Plain ranges are registered by their bare name, and counted
 * ones under a name ending in a colon through the registry's argument-taking form.
 */
#include "Additions/DateFunctions.h"

#include "Additions/DateAdditions.h"
#include "Platform/Predicates/PredicateFunctionRegistry.h"

#include <QDateTime>

namespace {

using Range = QVariantList (*)(const QDateTime &);
using CountedRange = QVariantList (*)(const QDateTime &, int);

// The receiver must be a date (now() gives one); anything else gives null.
QVariant callRange(Range range, const QVariant &operand)
{
    // A QVariant that only converts to a date, such as a string, is rejected, as is an invalid
    // date.
    if (operand.typeId() != QMetaType::QDateTime || !operand.toDateTime().isValid())
        return {};
    return range(operand.toDateTime());
}

QVariant callCountedRange(CountedRange range, const QVariant &operand, const QVariantList &arguments)
{
    bool ok = false;
    // An empty argument list or a first argument that is not convertible to an int leaves `ok`
    // false, so the call gives null.
    const int count = arguments.isEmpty() ? 0 : arguments.first().toInt(&ok);
    if (!ok || operand.typeId() != QMetaType::QDateTime || !operand.toDateTime().isValid())
        return {};
    return range(operand.toDateTime(), count);
}

} // namespace

namespace DateAdditions {

void registerPredicateFunctions()
{
    const struct {
        const char *name;
        Range range;
    } ranges[] = {
        {"rangeForCurrentDay", rangeForCurrentDay},     {"rangeForNextDay", rangeForNextDay},
        {"rangeForPreviousDay", rangeForPreviousDay},   {"rangeForCurrentMonth", rangeForCurrentMonth},
        {"rangeForNextMonth", rangeForNextMonth},       {"rangeForPreviousMonth", rangeForPreviousMonth},
        {"rangeForCurrentYear", rangeForCurrentYear},   {"rangeForNextYear", rangeForNextYear},
        {"rangeForPreviousYear", rangeForPreviousYear},
    };
    for (const auto &entry : ranges) {
        // The function pointer is copied so that each lambda captures its own range rather than
        // the loop entry.
        const Range range = entry.range;
        PredicateFunctionRegistry::registerFunction(QString::fromLatin1(entry.name),
                                                    [range](const QVariant &operand) { return callRange(range, operand); });
    }
    const struct {
        const char *name;
        CountedRange range;
    } countedRanges[] = {
        {"rangeForNextDays:", rangeForNextDays},
        {"rangeForNextMonths:", rangeForNextMonths},
    };
    for (const auto &entry : countedRanges) {
        const CountedRange range = entry.range;
        PredicateFunctionRegistry::registerFunctionWithArguments(
            QString::fromLatin1(entry.name), [range](const QVariant &operand, const QVariantList &arguments) {
                return callCountedRange(range, operand, arguments);
            });
    }
}

} // namespace DateAdditions
