/*
 * Collects values in a dictionary and resolves tokens against them. A "date_" code formats the set
 * date through VQDateDirectives, with the rest of the code as a "%" directive. Any other code is a
 * dotted key path through maps and key-value-coding objects. resolveComposedString tokenizes the
 * text, resolves and describes each token, and joins the results with the literal parts. reset
 * clears the values and the date but keeps the zone and locale.
 */
#include "Tokens/VQTokenResolver.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Tokens/VQDateDirectives.h"
#include "Tokens/VQToken.h"
#include "Tokens/VQTokenParser.h"

namespace {

const QString kDateCodePrefix = QStringLiteral("date_");

// The value at a dotted key path of the values: maps answer by their keys, objects through key-value
// coding.
QVariant valueAtKeyPath(const QVariantMap &values, const QString &keyPath)
{
    // "client.nr" splits to "client" and "nr". The first key is looked up in the values; each
    // later key steps only through a map or a non-null KeyValueCoding pointer, and anything else
    // ends in null.
    const QStringList keys = keyPath.split(u'.');
    QVariant value = values.value(keys.first());
    for (qsizetype i = 1; i < keys.size() && value.isValid(); ++i) {
        if (value.metaType() == QMetaType::fromType<QVariantMap>())
            value = value.toMap().value(keys[i]);
        else if (value.metaType() == QMetaType::fromType<KeyValueCoding *>() && value.value<KeyValueCoding *>())
            value = value.value<KeyValueCoding *>()->valueForKey(keys[i]);
        else
            value = QVariant();
    }
    return value;
}

} // namespace

VQTokenResolver::VQTokenResolver()
    : m_timeZone(QTimeZone::systemTimeZone())
{
}

void VQTokenResolver::addValue(const QVariant &value, const QString &key)
{
    if (value.isValid())
        m_dictionary.insert(key, value);
    else
        m_dictionary.remove(key);
}

void VQTokenResolver::addValuesForKeysWithDictionary(const QVariantMap &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        addValue(it.value(), it.key());
}

void VQTokenResolver::addCounter(qint32 counter, const QString &prefix)
{
    for (int width = 1; width <= kMaxCounterWidth; ++width) {
        // Padded with spaces and then every space made "0", so a minus sign stays behind the zeros.
        QString text = QStringLiteral("%1").arg(counter, width, 10, QChar(u' '));
        text.replace(u' ', u'0');
        m_dictionary.insert(prefix + QString::number(width), text);
    }
}

void VQTokenResolver::reset()
{
    m_dictionary.clear();
    m_date = QDateTime();
}

QVariant VQTokenResolver::resolveToken(const VQToken &token) const
{
    const QString &code = token.tokenCode();
    // Without a date, a "date_" code falls through to the key-path look-up like any other code.
    // With a date, "date_d." is formatted as "%d.".
    if (code.startsWith(kDateCodePrefix) && m_date.isValid())
        return VQDateDirectives::format(m_date, QString(u'%' + code.mid(kDateCodePrefix.size())), m_timeZone, m_locale);
    if (code.isEmpty())
        return QVariant();
    return valueAtKeyPath(m_dictionary, code);
}

QString VQTokenResolver::resolveComposedString(const QString &composed, Error *error) const
{
    const std::optional<QVariantList> parts = VQTokenParser().tokenize(composed, error);
    if (!parts)
        return QString();
    // Starts as a non-null empty string, so a text that parses to no parts is not mistaken for the
    // null result of a parse failure.
    QString text = QStringLiteral("");
    for (const QVariant &part : *parts) {
        if (VQToken::isToken(part))
            text += describe(resolveToken(part.value<VQToken>()));
        else
            text += part.toString();
    }
    return text;
}

QString VQTokenResolver::describe(const QVariant &value) const
{
    // A date without a time is taken at the start of its day in the resolver's zone. true and
    // false become "1" and "0". A double uses its shortest round-trip form, so 0.1 gives "0.1".
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::QDateTime:
        return VQDateDirectives::shortDate(value.toDateTime(), m_timeZone, m_locale);
    case QMetaType::QDate:
        return VQDateDirectives::shortDate(value.toDate().startOfDay(m_timeZone), m_timeZone, m_locale);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        break;
    }
    // Decimal is tested before the generic string conversion, so it is written through its own
    // toString.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    // Strings and integers have a plain form; objects, lists and records have none a reader could use.
    if (value.canConvert<QString>())
        return value.toString();
    return QString();
}
