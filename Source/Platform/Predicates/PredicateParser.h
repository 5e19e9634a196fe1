// Reads the predicate format language into a predicate tree: a hand-written lexer and a recursive-descent
// parser with a nesting bound, so hostile text gives an error, never a crash. One parser per format;
// used on one thread at a time. Predicate::parse is the way in for everyone else.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Predicates/Expression.h"
#include "Platform/Predicates/Predicate.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class PredicateParser
{
public:
    // Nesting of parentheses, NOT, braces and function calls beyond this is refused.
    static constexpr int kMaxNestingDepth = 100;
    // Longer formats are refused before any work; stored filters are a few hundred characters.
    static constexpr qsizetype kMaxFormatLength = 1 << 20;

    PredicateParser(const QString &format, const QVariantList &arguments);

    // The predicate, or null with *error saying where and why.
    PredicatePtr parse(Error *error);
    // The format read as one expression ("$source.name", "FUNCTION($source, 'name')"), or null with *error.
    ExpressionPtr parseStandaloneExpression(Error *error);

    // One token of the format; public so the lexer in the implementation file can make them.
    struct Token
    {
        enum class Kind { End, Identifier, EscapedIdentifier, Number, String, Variable, FormatArgument, Symbol };
        Kind kind = Kind::End;
        QString text; // identifier, variable name, symbol, format conversion ("@", "K", "d", ...)
        QVariant value; // number or string literal
        qsizetype position = 0;
    };

private:
    // Runs one grammar rule over the whole format; a failure anywhere gives null and *error.
    template<class Result>
    Result parseWhole(const std::function<Result()> &parseRule, const QString &what, Error *error);
    PredicatePtr parseOr();
    PredicatePtr parseAnd();
    PredicatePtr parseNot();
    PredicatePtr parsePrimaryPredicate();
    PredicatePtr parseComparison();
    int parseOptions();
    ExpressionPtr parseExpression();
    ExpressionPtr parsePrimaryExpression();
    ExpressionPtr parseKeyPath(QString firstComponent, ExpressionPtr operand);
    ExpressionPtr parseFunction();
    ExpressionPtr parseCast();
    ExpressionPtr parseList();
    QList<ExpressionPtr> parseArguments();
    ExpressionPtr formatArgument(const Token &token);
    // The next argument as the key path of a %K; anything else is refused.
    QString keyPathArgument(const Token &token);
    QVariant nextArgument(const Token &token);

    const Token &peek() const { return m_tokens.at(m_index); }
    const Token &take();
    bool isKeyword(const Token &token, const char *keyword) const;
    bool isSymbol(const Token &token, const char *symbol) const;
    bool takeKeyword(const char *keyword);
    bool takeSymbol(const char *symbol);
    void expectSymbol(const char *symbol);
    void enter();
    void leave() { --m_depth; }
    [[noreturn]] void fail(const QString &reason, qsizetype position) const;

    QString m_format;
    QVariantList m_arguments;
    qsizetype m_nextArgument = 0;
    QList<Token> m_tokens;
    qsizetype m_index = 0;
    int m_depth = 0;
};
