// One side of a comparison in a predicate: a constant, the evaluated object (SELF), a $variable, a key
// path, a function call or a list of expressions. Immutable once built, so shared freely; evaluation is
// safe from any thread whose objects it reads.
#pragma once

#include "Platform/Archive/Archivable.h"
#include "Platform/Core/Error.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class Expression;
class KeyedUnarchiver;
using ExpressionPtr = std::shared_ptr<const Expression>;

class Expression : public Archivable
{
public:
    enum class Type {
        ConstantValue, // 12, "text", nil, {1, 2}
        EvaluatedObject, // SELF
        Variable, // $NAME
        KeyPath, // client.name, lineItems.@sum.total, $source.name (a key path on an operand)
        Function, // now(), FUNCTION(now(), "rangeForCurrentMonth")
        Aggregate, // {$low, 10}: a list of expressions that are not all constants
    };

    static ExpressionPtr constant(const QVariant &value);
    static ExpressionPtr evaluatedObject();
    static ExpressionPtr variable(const QString &name);
    // `operand` null: the key path is read from the evaluated object.
    static ExpressionPtr keyPath(const QString &keyPath, ExpressionPtr operand = {});
    // `operand` null: a plain call "name(arguments)"; otherwise FUNCTION(operand, "name", arguments), which
    // calls the registered function with the operand's value.
    static ExpressionPtr function(const QString &name, ExpressionPtr operand = {}, QList<ExpressionPtr> arguments = {});
    static ExpressionPtr aggregate(QList<ExpressionPtr> elements);
    // An expression in the format language, as the right side of a comparison reads it ("$source.name",
    // "FUNCTION($source, 'localeMigration_currencyCode')"); null and *error when it cannot be read.
    static ExpressionPtr parse(const QString &format, Error *error = nullptr);

    Type type() const { return m_type; }
    const QVariant &constantValue() const { return m_constant; }
    // The key path, the variable name or the function name, by type.
    const QString &keyPath() const { return m_name; }
    const QString &variable() const { return m_name; }
    const QString &function() const { return m_name; }
    const ExpressionPtr &operand() const { return m_operand; }
    // The function's arguments, or the aggregate's elements.
    const QList<ExpressionPtr> &arguments() const { return m_arguments; }

    QVariant evaluate(const QVariant &object, const QVariantMap &variables = {}) const;

    // The expression in the format language ("client.name", "\"text\"", "FUNCTION(now(), \"x\")").
    QString format() const;

    // Structural equality; constants compare as values (1 equals 1.0).
    bool operator==(const Expression &other) const;

    // Keyed archiving as "Expression" (keys in Predicate.cpp).
    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &archiver) const override;
    static std::shared_ptr<Expression> decode(KeyedUnarchiver &unarchiver);

    // Words the format language reserves; a key named so is written with a leading '#'.
    static bool isReservedWord(const QString &word);

private:
    explicit Expression(Type type)
        : m_type(type)
    { }

    Type m_type;
    QVariant m_constant;
    QString m_name;
    ExpressionPtr m_operand;
    QList<ExpressionPtr> m_arguments;
};
