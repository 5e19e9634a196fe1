/*
 * Turns a value into the placeholder's text for true or for false by judging its truth. Decimals
 * and other numbers are judged by comparison with zero, texts by their first significant
 * character, and values of any other kind count as false.
 */
#include "Layout/Placeholders/ILPlaceholderBooleanFormatter.h"

#include "Layout/Placeholders/ILPlaceholder.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"

QString ILPlaceholderBooleanFormatter::stringFromValue(const QVariant &value, const ILPlaceholder &placeholder,
                                                       Error *) const
{
    return isTrue(value) ? placeholder.boolTrueValue() : placeholder.boolFalseValue();
}

bool ILPlaceholderBooleanFormatter::isTrue(const QVariant &value)
{
    if (ValueComparison::isDecimal(value))
        return !value.value<Decimal>().isZero();
    if (KeyValue::isNumber(value))
        return value.toDouble() != 0;
    if (value.metaType().id() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    // Trace: "  -007x" skips the blanks, the sign and both zeros, reaches '7' and is true; "000"
    // or "" runs out of characters here and is false.
    if (i >= text.size())
        return false;
    const QChar first = text.at(i);
    return first == u'Y' || first == u'y' || first == u'T' || first == u't' || (first >= u'1' && first <= u'9');
}
