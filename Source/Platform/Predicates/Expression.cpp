/*
 * Builds expression trees (constants, the evaluated object, variables, key paths, function calls
 * and brace lists), evaluates them against an object and a variables map, writes them back as
 * predicate text, compares them by structure and archives them. evaluate and format both recurse
 * into the operand and the arguments. format writes text the parser can read back: reserved words
 * inside key paths get a '#' prefix, and dates and byte arrays are written as CAST forms.
 * Archiving stores a type name, a name, a constant, an operand and arguments; decode reads them
 * all and then checks which ones the type allows. Constants are turned into plain archive values
 * and back, with Decimals and records wrapped in one-key tagged maps.
 */
#include "Platform/Predicates/Expression.h"

#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/Predicates/PredicateFunctionRegistry.h"
#include "Platform/Predicates/PredicateParser.h"

#include <QDateTime>
#include <QSet>

#include <cmath>

namespace {

const QSet<QString> &reservedWords()
{
    // Built once on first use; isReservedWord upper-cases its input before the lookup, so the
    // match ignores case.
    static const QSet<QString> words = {
        QStringLiteral("AND"),
        QStringLiteral("OR"),
        QStringLiteral("NOT"),
        QStringLiteral("IN"),
        QStringLiteral("ALL"),
        QStringLiteral("ANY"),
        QStringLiteral("SOME"),
        QStringLiteral("NONE"),
        QStringLiteral("LIKE"),
        QStringLiteral("MATCHES"),
        QStringLiteral("CONTAINS"),
        QStringLiteral("BEGINSWITH"),
        QStringLiteral("ENDSWITH"),
        QStringLiteral("BETWEEN"),
        QStringLiteral("NULL"),
        QStringLiteral("NIL"),
        QStringLiteral("SELF"),
        QStringLiteral("TRUE"),
        QStringLiteral("FALSE"),
        QStringLiteral("YES"),
        QStringLiteral("NO"),
        QStringLiteral("FUNCTION"),
        QStringLiteral("CAST"),
        QStringLiteral("TRUEPREDICATE"),
        QStringLiteral("FALSEPREDICATE"),
    };
    return words;
}

QString quoted(const QString &text)
{
    QString result;
    result.reserve(text.size() + 2);
    result.append(QLatin1Char('"'));
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            result.append(QLatin1String("\\\""));
            break;
        case '\\':
            result.append(QLatin1String("\\\\"));
            break;
        case '\n':
            result.append(QLatin1String("\\n"));
            break;
        case '\r':
            result.append(QLatin1String("\\r"));
            break;
        case '\t':
            result.append(QLatin1String("\\t"));
            break;
        default:
            if (c.unicode() < 0x20)
                result.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
            else
                result.append(c);
        }
    }
    result.append(QLatin1Char('"'));
    return result;
}

// Prefixes each reserved component with '#' so the parser reads it as a key, not a keyword:
// "order.in.name" becomes "order.#in.name", and "self.total" becomes "#self.total".
QString keyPathText(const QString &keyPath)
{
    const QStringList components = keyPath.split(QLatin1Char('.'));
    QStringList written;
    written.reserve(components.size());
    for (const QString &component : components)
        written.append(Expression::isReservedWord(component) ? QLatin1Char('#') + component : component);
    return written.join(QLatin1Char('.'));
}

QString constantText(const QVariant &value)
{
    // Nil is tested before the type switch, so a nil value of any type is written "nil".
    if (ValueComparison::isNil(value))
        return QStringLiteral("nil");
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    case QMetaType::QString:
        return quoted(value.toString());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Infinities and NaN have no literal form and are written as nil.
        if (!std::isfinite(number))
            return QStringLiteral("nil");
        // FloatingPointShortest writes the fewest digits that read back to the same double: 0.1 is
        // written "0.1", not "0.10000000000000001".
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDateTime:
        // Dates are converted to UTC and written with milliseconds, so the text does not depend on
        // the local time zone.
        return QStringLiteral("CAST(%1, \"Date\")").arg(quoted(value.toDateTime().toUTC().toString(Qt::ISODateWithMs)));
    case QMetaType::QByteArray:
        return QStringLiteral("CAST(%1, \"Data\")").arg(quoted(QString::fromLatin1(value.toByteArray().toBase64())));
    default:
        break;
    }
    if (ValueComparison::isDecimal(value)) {
        const Decimal number = value.value<Decimal>();
        // A NaN Decimal is written as nil, like a non-finite double.
        return number.isNaN() ? QStringLiteral("nil") : number.toString();
    }
    if (KeyValue::isNumber(value))
        return value.toString();
    // Lists are written element by element in braces, recursively: a list of 1 and "a" becomes {1,
    // "a"}.
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QStringList elements;
        for (const QVariant &element : value.toList())
            elements.append(constantText(element));
        return QLatin1Char('{') + elements.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    // Objects and records have no literal form; they come into a predicate through %@ only.
    return QStringLiteral("%@");
}

} // namespace

ExpressionPtr Expression::constant(const QVariant &value)
{
    auto expression = std::shared_ptr<Expression>(new Expression(Type::ConstantValue));
    expression->m_constant = value;
    return expression;
}

ExpressionPtr Expression::evaluatedObject()
{
    // One SELF expression is created and shared by every caller; the static is initialised once
    // even with concurrent first calls.
    static const ExpressionPtr self = std::shared_ptr<Expression>(new Expression(Type::EvaluatedObject));
    return self;
}

ExpressionPtr Expression::variable(const QString &name)
{
    auto expression = std::shared_ptr<Expression>(new Expression(Type::Variable));
    expression->m_name = name;
    return expression;
}

ExpressionPtr Expression::keyPath(const QString &keyPath, ExpressionPtr operand)
{
    auto expression = std::shared_ptr<Expression>(new Expression(Type::KeyPath));
    expression->m_name = keyPath;
    // A key path on SELF keeps no operand, so "SELF.name" and "name" build the same tree and
    // compare equal; decode follows the same rule.
    if (operand && operand->type() != Type::EvaluatedObject)
        expression->m_operand = std::move(operand);
    return expression;
}

ExpressionPtr Expression::function(const QString &name, ExpressionPtr operand, QList<ExpressionPtr> arguments)
{
    auto expression = std::shared_ptr<Expression>(new Expression(Type::Function));
    expression->m_name = name;
    expression->m_operand = std::move(operand);
    expression->m_arguments = std::move(arguments);
    return expression;
}

ExpressionPtr Expression::aggregate(QList<ExpressionPtr> elements)
{
    auto expression = std::shared_ptr<Expression>(new Expression(Type::Aggregate));
    expression->m_arguments = std::move(elements);
    return expression;
}

ExpressionPtr Expression::parse(const QString &format, Error *error)
{
    return PredicateParser(format, {}).parseStandaloneExpression(error);
}

QVariant Expression::evaluate(const QVariant &object, const QVariantMap &variables) const
{
    switch (m_type) {
    case Type::ConstantValue:
        return m_constant;
    case Type::EvaluatedObject:
        return object;
    case Type::Variable:
        // An unknown variable yields an invalid QVariant.
        return variables.value(m_name);
    case Type::KeyPath:
        // The operand, when there is one, is evaluated first and the key path is read from its
        // result; otherwise it is read from the object itself.
        return KeyValue::valueForKeyPath(m_operand ? m_operand->evaluate(object, variables) : object, m_name);
    case Type::Function: {
        QVariantList arguments;
        arguments.reserve(m_arguments.size());
        // Arguments are evaluated in order against the same object and variables before the call.
        for (const ExpressionPtr &argument : m_arguments)
            arguments.append(argument->evaluate(object, variables));
        if (m_operand)
            return PredicateFunctionRegistry::call(m_name, m_operand->evaluate(object, variables), arguments);
        // A plain call passes its first argument as the operand: now(), or name(x).
        const QVariant first = arguments.isEmpty() ? QVariant() : arguments.takeFirst();
        return PredicateFunctionRegistry::call(m_name, first, arguments);
    }
    case Type::Aggregate: {
        QVariantList values;
        values.reserve(m_arguments.size());
        for (const ExpressionPtr &element : m_arguments)
            values.append(element->evaluate(object, variables));
        return values;
    }
    }
    return {};
}

QString Expression::format() const
{
    switch (m_type) {
    case Type::ConstantValue:
        return constantText(m_constant);
    case Type::EvaluatedObject:
        return QStringLiteral("SELF");
    case Type::Variable:
        return QLatin1Char('$') + m_name;
    case Type::KeyPath:
        // Example: an operand expression for "client" with the key path "name" is written
        // "client.name".
        if (m_operand)
            return m_operand->format() + QLatin1Char('.') + keyPathText(m_name);
        return keyPathText(m_name);
    case Type::Function: {
        QStringList arguments;
        for (const ExpressionPtr &argument : m_arguments)
            arguments.append(argument->format());
        if (!m_operand)
            return m_name + QLatin1Char('(') + arguments.join(QLatin1String(", ")) + QLatin1Char(')');
        // A call with an operand is written in the FUNCTION(operand, "name", arguments...) form,
        // with the name quoted.
        QString text = QStringLiteral("FUNCTION(") + m_operand->format() + QLatin1String(", ") + quoted(m_name);
        for (const QString &argument : std::as_const(arguments))
            text += QLatin1String(", ") + argument;
        return text + QLatin1Char(')');
    }
    case Type::Aggregate: {
        QStringList elements;
        for (const ExpressionPtr &element : m_arguments)
            elements.append(element->format());
        return QLatin1Char('{') + elements.join(QLatin1String(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

namespace {

bool sameExpression(const ExpressionPtr &a, const ExpressionPtr &b)
{
    // Two null pointers are equal; one null and one set are not.
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

// Constants equal as values, with the kind kept apart where the format would tell them apart: a string
// "1" is not the number 1, YES is not 1.
bool sameConstant(const QVariant &a, const QVariant &b)
{
    const bool aBool = a.metaType().id() == QMetaType::Bool;
    const bool bBool = b.metaType().id() == QMetaType::Bool;
    // YES and 1 are different constants here, even if they compare equal as values.
    if (aBool != bBool)
        return false;
    if (a.metaType() == QMetaType::fromType<QVariantList>() && b.metaType() == QMetaType::fromType<QVariantList>()) {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameConstant(x.at(i), y.at(i)))
                return false;
        }
        return true;
    }
    // Two real NaNs count as the same constant here, before ValueComparison::isEqual is asked.
    if (ValueComparison::isReal(a) && ValueComparison::isReal(b) && std::isnan(a.toDouble())
        && std::isnan(b.toDouble()))
        return true;
    return ValueComparison::isEqual(a, b);
}

} // namespace

bool Expression::operator==(const Expression &other) const
{
    // The constant takes part only for ConstantValue expressions; every type compares name,
    // operand and then each argument in order.
    if (m_type != other.m_type || m_name != other.m_name || !sameExpression(m_operand, other.m_operand)
        || m_arguments.size() != other.m_arguments.size())
        return false;
    if (m_type == Type::ConstantValue && !sameConstant(m_constant, other.m_constant))
        return false;
    for (qsizetype i = 0; i < m_arguments.size(); ++i) {
        if (!sameExpression(m_arguments.at(i), other.m_arguments.at(i)))
            return false;
    }
    return true;
}

bool Expression::isReservedWord(const QString &word)
{
    return reservedWords().contains(word.toUpper());
}

namespace {

// Indexed by the integer value of Type in encode and turned back into Type by index in decode, so
// this order must follow the enum.
const char *const kExpressionTypeNames[] = { "constant", "self", "variable", "keyPath", "function", "aggregate" };

const QString kDecimalKey = QStringLiteral("Decimal");
const QString kRecordKey = QStringLiteral("Record");

// Constants go into archives as plain values. A Decimal is stored as {"Decimal": "12.50"} and a record as
// {"Record": {...}}, so that neither is taken for the other on reading. Objects have no stored form.
QVariant archivedConstant(const QVariant &value, bool *ok)
{
    // Nil becomes an invalid QVariant. *ok is only ever cleared, never set, so the caller starts
    // it at true; a failure deep in a list or record still clears it.
    if (ValueComparison::isNil(value))
        return {};
    if (ValueComparison::isDecimal(value))
        return QVariantMap { { kDecimalKey, value.value<Decimal>().toString() } };
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QVariantList>()) {
        QVariantList list;
        for (const QVariant &element : value.toList())
            list.append(archivedConstant(element, ok));
        return list;
    }
    if (type == QMetaType::fromType<QVariantMap>()) {
        QVariantMap record;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            record.insert(it.key(), archivedConstant(it.value(), ok));
        // Wrapping the record means a record whose only key happens to be "Decimal" is not read
        // back as a Decimal.
        return QVariantMap { { kRecordKey, record } };
    }
    // A float is widened to double before storing.
    if (type.id() == QMetaType::Float)
        return value.toDouble();
    if (KeyValue::isNumber(value) || type.id() == QMetaType::QString || type.id() == QMetaType::QByteArray
        || type.id() == QMetaType::QDateTime)
        return value;
    *ok = false;
    return {};
}

QVariant constantFromArchive(const QVariant &value, bool *ok)
{
    // Every valid value that is not a list or a map must be a number, string, byte array or date,
    // or *ok is cleared.
    if (ValueComparison::isNil(value))
        return {};
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<QVariantList>()) {
        QVariantList list;
        for (const QVariant &element : value.toList())
            list.append(constantFromArchive(element, ok));
        return list;
    }
    if (type == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap map = value.toMap();
        // {"Decimal": "12.50"} becomes Decimal 12.50; text that does not parse clears *ok.
        if (map.size() == 1 && ValueComparison::isString(map.value(kDecimalKey))) {
            bool parsed = false;
            const Decimal number = Decimal::fromString(map.value(kDecimalKey).toString(), &parsed);
            *ok = *ok && parsed;
            return QVariant::fromValue(number);
        }
        if (map.size() == 1 && map.value(kRecordKey).metaType() == QMetaType::fromType<QVariantMap>()) {
            QVariantMap record = map.value(kRecordKey).toMap();
            for (auto it = record.begin(); it != record.end(); ++it)
                it.value() = constantFromArchive(it.value(), ok);
            return record;
        }
        *ok = false;
        return {};
    }
    if (!(KeyValue::isNumber(value) || type.id() == QMetaType::QString || type.id() == QMetaType::QByteArray
          || type.id() == QMetaType::QDateTime))
        *ok = false;
    return value;
}

} // namespace

QString Expression::archiveClassName() const
{
    return QStringLiteral("Expression");
}

void Expression::encodeWithCoder(KeyedArchiver &archiver) const
{
    // The type is written first, so it is already in the archive even if the constant fails below.
    archiver.encodeString(QLatin1String(kExpressionTypeNames[int(m_type)]), QStringLiteral("type"));
    if (m_type == Type::ConstantValue) {
        bool ok = true;
        const QVariant constant = archivedConstant(m_constant, &ok);
        // Constants holding objects have no archived form; the archiver is marked failed and
        // nothing more is written for this expression.
        if (!ok) {
            archiver.failWithError(QStringLiteral("a filter that compares with an object cannot be stored."));
            return;
        }
        archiver.encodeObject(constant, QStringLiteral("constant"));
    }
    // Empty names are left out; decode then requires an empty name for constants, SELF and lists.
    if (!m_name.isEmpty())
        archiver.encodeString(m_name, QStringLiteral("name"));
    if (m_operand)
        archiver.encodeObject(m_operand.get(), QStringLiteral("operand"));
    if (!m_arguments.isEmpty()) {
        QVariantList arguments;
        arguments.reserve(m_arguments.size());
        // The archiver only reads the objects it is given.
        for (const ExpressionPtr &argument : m_arguments)
            arguments.append(QVariant::fromValue(ArchivablePtr(std::const_pointer_cast<Expression>(argument))));
        archiver.encodeObject(QVariant(arguments), QStringLiteral("arguments"));
    }
}

std::shared_ptr<Expression> Expression::decode(KeyedUnarchiver &unarchiver)
{
    const QString typeName = unarchiver.decodeString(QStringLiteral("type"));
    const QString name = unarchiver.decodeString(QStringLiteral("name"));
    // Every key is read before hasError is checked, so a failure in any of them stops decoding at
    // one place.
    const QVariant constant = unarchiver.decodePropertyList(QStringLiteral("constant"));
    const ExpressionPtr operand = unarchiver.decodeObject<Expression>(QStringLiteral("operand"));
    QList<ExpressionPtr> arguments;
    // Arguments are optional; a missing key leaves the list empty.
    if (unarchiver.containsValueForKey(QStringLiteral("arguments"))) {
        for (const auto &argument : unarchiver.decodeArrayOfObjects<Expression>(QStringLiteral("arguments")))
            arguments.append(argument);
    }
    if (unarchiver.hasError())
        return nullptr;
    std::optional<Type> type;
    // An unknown type name leaves type empty and ok false.
    for (int candidate = 0; candidate < int(std::size(kExpressionTypeNames)); ++candidate) {
        if (typeName == QLatin1String(kExpressionTypeNames[candidate]))
            type = Type(candidate);
    }
    bool ok = type.has_value();
    // With an unknown type name ok is already false, so the expression built here is discarded
    // below.
    auto expression = std::shared_ptr<Expression>(new Expression(type.value_or(Type::ConstantValue)));
    expression->m_name = name;
    // Drops a SELF operand on a key path, as keyPath() does.
    if (operand && !(type == Type::KeyPath && operand->type() == Type::EvaluatedObject))
        expression->m_operand = operand;
    expression->m_arguments = arguments;
    // Checks per type: a constant and SELF take no name, operand or arguments; a variable takes a
    // name and nothing else; a key path takes a name and maybe an operand, no arguments; a
    // function needs a name; a list takes neither name nor operand.
    switch (expression->m_type) {
    case Type::ConstantValue:
        expression->m_constant = constantFromArchive(constant, &ok);
        ok = ok && name.isEmpty() && !operand && arguments.isEmpty();
        break;
    case Type::EvaluatedObject:
        ok = ok && name.isEmpty() && !operand && arguments.isEmpty();
        break;
    case Type::Variable:
    case Type::KeyPath:
        ok = ok && !name.isEmpty() && arguments.isEmpty() && (type == Type::KeyPath || !operand);
        break;
    case Type::Function:
        ok = ok && !name.isEmpty();
        break;
    case Type::Aggregate:
        ok = ok && name.isEmpty() && !operand;
        break;
    }
    // Any failed check marks the unarchiver failed and returns null, so a partly valid expression
    // is never returned.
    if (!ok) {
        unarchiver.failWithError(QStringLiteral("a stored filter expression is incomplete or unknown."));
        return nullptr;
    }
    return expression;
}
