#include "Platform/Predicates/Expression.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/Predicates/PredicateFunctionRegistry.h"

#include <QDateTime>
#include <QSet>

#include <cmath>

namespace {

const QSet<QString> &reservedWords()
{
    static const QSet<QString> words = {
        QStringLiteral("AND"),      QStringLiteral("OR"),         QStringLiteral("NOT"),
        QStringLiteral("IN"),       QStringLiteral("ALL"),        QStringLiteral("ANY"),
        QStringLiteral("SOME"),     QStringLiteral("NONE"),       QStringLiteral("LIKE"),
        QStringLiteral("MATCHES"),  QStringLiteral("CONTAINS"),   QStringLiteral("BEGINSWITH"),
        QStringLiteral("ENDSWITH"), QStringLiteral("BETWEEN"),    QStringLiteral("NULL"),
        QStringLiteral("NIL"),      QStringLiteral("SELF"),       QStringLiteral("TRUE"),
        QStringLiteral("FALSE"),    QStringLiteral("YES"),        QStringLiteral("NO"),
        QStringLiteral("FUNCTION"), QStringLiteral("CAST"),       QStringLiteral("TRUEPREDICATE"),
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
        if (!std::isfinite(number))
            return QStringLiteral("nil");
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDateTime:
        return QStringLiteral("CAST(%1, \"Date\")")
            .arg(quoted(value.toDateTime().toUTC().toString(Qt::ISODateWithMs)));
    case QMetaType::QByteArray:
        return QStringLiteral("CAST(%1, \"Data\")").arg(quoted(QString::fromLatin1(value.toByteArray().toBase64())));
    default:
        break;
    }
    if (ValueComparison::isDecimal(value)) {
        const Decimal number = value.value<Decimal>();
        return number.isNaN() ? QStringLiteral("nil") : number.toString();
    }
    if (KeyValue::isNumber(value))
        return value.toString();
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

QVariant Expression::evaluate(const QVariant &object, const QVariantMap &variables) const
{
    switch (m_type) {
    case Type::ConstantValue:
        return m_constant;
    case Type::EvaluatedObject:
        return object;
    case Type::Variable:
        return variables.value(m_name);
    case Type::KeyPath:
        return KeyValue::valueForKeyPath(m_operand ? m_operand->evaluate(object, variables) : object, m_name);
    case Type::Function: {
        QVariantList arguments;
        arguments.reserve(m_arguments.size());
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
        if (m_operand)
            return m_operand->format() + QLatin1Char('.') + keyPathText(m_name);
        return keyPathText(m_name);
    case Type::Function: {
        QStringList arguments;
        for (const ExpressionPtr &argument : m_arguments)
            arguments.append(argument->format());
        if (!m_operand)
            return m_name + QLatin1Char('(') + arguments.join(QLatin1String(", ")) + QLatin1Char(')');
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
    if (ValueComparison::isReal(a) && ValueComparison::isReal(b) && std::isnan(a.toDouble())
        && std::isnan(b.toDouble()))
        return true;
    return ValueComparison::isEqual(a, b);
}

} // namespace

bool Expression::operator==(const Expression &other) const
{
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
