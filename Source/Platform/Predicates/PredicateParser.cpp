/*
 * Turns a predicate format text into a predicate or expression tree in two passes. Lexer first
 * splits the whole text into tokens that end with one End token. Recursive-descent methods, one
 * per grammar rule, then walk those tokens by index, taking format arguments from m_arguments in
 * the order they are met. Any error anywhere throws ParseFailure, which parseWhole catches and
 * turns into an Error with a character position, so callers get null and never a partial tree.
 * parseWhole resets the token list, index, depth and argument counter, and enter() bounds the
 * recursion depth.
 */
#include "Platform/Predicates/PredicateParser.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/Predicates/BooleanPredicate.h"
#include "Platform/Predicates/ComparisonPredicate.h"
#include "Platform/Predicates/CompoundPredicate.h"

#include <QDateTime>

// Grammar (keywords are case-insensitive; a key that is a keyword is written #key):
//
//   predicate   := or
//   or          := and (("OR" | "||") and)*
//   and         := not (("AND" | "&&") not)*
//   not         := ("NOT" | "!") not | primary
//   primary     := "(" predicate ")" | "TRUEPREDICATE" | "FALSEPREDICATE" | comparison
//   comparison  := ["ANY" | "SOME" | "ALL" | "NONE"] expression operator ["[" c|d|cd "]"] expression
//   operator    := "==" | "=" | "!=" | "<>" | "<" | "<=" | "=<" | ">" | ">=" | "=>" | "LIKE" | "MATCHES"
//                | "BEGINSWITH" | "ENDSWITH" | "CONTAINS" | "IN" | "BETWEEN"
//   expression  := primaryexp ("." component)*
//   primaryexp  := number | "-" number | string | "YES" | "TRUE" | "NO" | "FALSE" | "NIL" | "NULL" | "SELF"
//                | $variable | %@ | %K | %d | %i | %f | %s | "{" [expression ("," expression)*] "}"
//                | "FUNCTION(" expression "," string ("," expression)* ")" | name "(" [arguments] ")"
//                | "CAST(" string "," ("Date" | "Data") ")" | keypath
//   keypath     := component ("." component)*        component := name | #name | @name | %K

namespace {

// position is a zero-based index into the format text; the message shown to the user adds one to
// it.
struct ParseFailure
{
    QString reason;
    qsizetype position;
};

using Token = PredicateParser::Token;

bool isIdentifierStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isIdentifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Whether the text is a key path the format language can write back: dotted names, each an identifier,
// optionally after '@' (collection operators). A %K argument must be one, or printing could not give it
// back ("0.25" would read as a number).
bool isWritableKeyPath(const QString &keyPath)
{
    // QStringView::split keeps empty parts, so an empty key path, "a..b" or a trailing dot each
    // yield an empty component and are refused.
    for (const QStringView component : QStringView(keyPath).split(QLatin1Char('.'))) {
        // Only one leading '@' is stripped: "@sum.total" passes, "0.25" fails because '0' cannot
        // start a name.
        const QStringView name = component.startsWith(QLatin1Char('@')) ? component.mid(1) : component;
        if (name.isEmpty() || !isIdentifierStart(name.front()))
            return false;
        for (const QChar c : name) {
            if (!isIdentifierPart(c))
                return false;
        }
    }
    return true;
}

class Lexer
{
public:
    explicit Lexer(const QString &text)
        : m_text(text)
    { }

    // The list always ends with exactly one End token, and take() never moves past it, so the
    // parser can peek at any point without a bounds check.
    QList<Token> tokens()
    {
        QList<Token> result;
        for (;;) {
            Token token = next();
            const bool end = token.kind == Token::Kind::End;
            result.append(std::move(token));
            if (end)
                return result;
        }
    }

private:
    [[noreturn]] void fail(const QString &reason, qsizetype position) const { throw ParseFailure { reason, position }; }

    // Past the end this gives a null QChar, which is neither a digit, a quote nor a name
    // character, so lookahead loops stop there without checking the size.
    QChar at(qsizetype index) const { return index < m_text.size() ? m_text.at(index) : QChar(); }

    QString identifierAt(qsizetype &index) const
    {
        const qsizetype start = index;
        while (index < m_text.size() && isIdentifierPart(m_text.at(index)))
            ++index;
        return m_text.mid(start, index - start);
    }

    Token next()
    {
        // When only spaces remain, the End token is placed at the size of the text.
        while (m_position < m_text.size() && m_text.at(m_position).isSpace())
            ++m_position;
        Token token;
        token.position = m_position;
        if (m_position >= m_text.size())
            return token;
        const QChar c = m_text.at(m_position);
        if (isIdentifierStart(c)) {
            token.kind = Token::Kind::Identifier;
            token.text = identifierAt(m_position);
            return token;
        }
        // '#' makes an EscapedIdentifier, which is never matched as a keyword, so "#IN" is a key.
        // '@' keeps its sign in the text so collection operators reach the key path as "@sum". '$'
        // drops the sign and gives a Variable.
        if (c == QLatin1Char('#') || c == QLatin1Char('@') || c == QLatin1Char('$')) {
            qsizetype index = m_position + 1;
            if (!isIdentifierStart(at(index)))
                fail(QStringLiteral("a name must follow “%1”").arg(c), m_position);
            const QString name = identifierAt(index);
            m_position = index;
            if (c == QLatin1Char('$')) {
                token.kind = Token::Kind::Variable;
                token.text = name;
            } else {
                token.kind = c == QLatin1Char('#') ? Token::Kind::EscapedIdentifier : Token::Kind::Identifier;
                token.text = c == QLatin1Char('@') ? QLatin1Char('@') + name : name;
            }
            return token;
        }
        // A number only starts on a digit; a leading minus is a separate "-" symbol, which
        // parsePrimaryExpression joins to the number.
        if (c.isDigit())
            return number(token);
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            return string(token);
        if (c == QLatin1Char('%'))
            return formatArgument(token);
        // Two-character symbols come before their one-character prefixes, so "<=" is not split
        // into "<" and "=", and "==" is not read as two "=".
        static const char *const symbols[] = { "==", "!=", "<>", "<=", "=<", ">=", "=>", "&&", "||", "=", "<",
                                               ">",  "!",  "(",  ")",  "{",  "}",  "[",  "]",  ",",  ".", "-" };
        for (const char *symbol : symbols) {
            const QLatin1String text(symbol);
            if (QStringView(m_text).mid(m_position).startsWith(text)) {
                token.kind = Token::Kind::Symbol;
                token.text = text;
                m_position += text.size();
                return token;
            }
        }
        fail(QStringLiteral("unexpected character “%1”").arg(c), m_position);
    }

    Token number(Token &token)
    {
        const qsizetype start = m_position;
        bool fractional = false;
        while (at(m_position).isDigit())
            ++m_position;
        // A dot counts as a decimal point only when a digit follows: "2.5" is one number, "2." is
        // the number 2 followed by a "." symbol.
        if (at(m_position) == QLatin1Char('.') && at(m_position + 1).isDigit()) {
            fractional = true;
            ++m_position;
            while (at(m_position).isDigit())
                ++m_position;
        }
        // An exponent counts only when digits follow it. "1e5" becomes a Decimal, while "1e"
        // leaves 'e' touching the number, which the check below refuses.
        if (at(m_position) == QLatin1Char('e') || at(m_position) == QLatin1Char('E')) {
            qsizetype index = m_position + 1;
            if (at(index) == QLatin1Char('+') || at(index) == QLatin1Char('-'))
                ++index;
            if (at(index).isDigit()) {
                fractional = true;
                m_position = index;
                while (at(m_position).isDigit())
                    ++m_position;
            }
        }
        // For example "12abc" fails here instead of lexing as 12 followed by the key abc.
        if (isIdentifierPart(at(m_position)))
            fail(QStringLiteral("a number runs into a name"), m_position);
        const QString text = m_text.mid(start, m_position - start);
        token.kind = Token::Kind::Number;
        bool ok = false;
        // Integers that fit stay qint64. "9223372036854775808" overflows toLongLong and falls
        // through to Decimal instead.
        if (!fractional) {
            const qint64 integer = text.toLongLong(&ok);
            if (ok) {
                token.value = integer;
                return token;
            }
        }
        // Fractions and integers too large for 64 bits stay exact.
        const Decimal decimal = Decimal::fromString(text, &ok);
        if (!ok || decimal.isNaN())
            fail(QStringLiteral("the number %1 is out of range").arg(text), start);
        token.value = QVariant::fromValue(decimal);
        return token;
    }

    Token string(Token &token)
    {
        // Either quote character may open a string, and only the same character closes it, so the
        // other kind can appear inside unescaped.
        const QChar quote = m_text.at(m_position++);
        QString value;
        for (;;) {
            if (m_position >= m_text.size())
                fail(QStringLiteral("a quoted text is not closed"), token.position);
            const QChar c = m_text.at(m_position++);
            if (c == quote)
                break;
            if (c != QLatin1Char('\\')) {
                value.append(c);
                continue;
            }
            // A backslash as the very last character leaves the text unclosed.
            if (m_position >= m_text.size())
                fail(QStringLiteral("a quoted text is not closed"), token.position);
            const QChar escaped = m_text.at(m_position++);
            switch (escaped.unicode()) {
            case 'n':
                value.append(QLatin1Char('\n'));
                break;
            case 't':
                value.append(QLatin1Char('\t'));
                break;
            case 'r':
                value.append(QLatin1Char('\r'));
                break;
            case '0':
                value.append(QChar(0));
                break;
            case 'u': {
                bool ok = false;
                // mid() can return fewer than four characters at the end of the text, so the
                // length is checked as well. The reported position is that of the backslash.
                const ushort code = m_text.mid(m_position, 4).toUShort(&ok, 16);
                if (!ok || m_position + 4 > m_text.size())
                    fail(QStringLiteral("\\u must be followed by four hexadecimal digits"), m_position - 2);
                value.append(QChar(code));
                m_position += 4;
                break;
            }
            // Any other escaped character stands for itself, which covers \" \' and \\.
            default:
                value.append(escaped);
            }
        }
        token.kind = Token::Kind::String;
        token.value = value;
        return token;
    }

    Token formatArgument(Token &token)
    {
        qsizetype index = m_position + 1;
        // The l and q length modifiers are skipped, so %ld, %lld and %qd all read as %d. %i and %u
        // are folded into "d" as well.
        while (at(index) == QLatin1Char('l') || at(index) == QLatin1Char('q'))
            ++index;
        const QChar conversion = at(index);
        QString kind;
        switch (conversion.unicode()) {
        case '@':
        case 'K':
        case 'f':
        case 's':
            kind = conversion;
            break;
        case 'd':
        case 'i':
        case 'u':
            kind = QStringLiteral("d");
            break;
        default:
            fail(QStringLiteral("unknown format conversion"), m_position);
        }
        // The token keeps the position of the '%', which is where errors about this argument
        // point.
        m_position = index + 1;
        token.kind = Token::Kind::FormatArgument;
        token.text = kind;
        return token;
    }

    // m_text is a reference, so a Lexer must not outlive the text it reads; parseWhole uses it
    // only as a temporary.
    const QString &m_text;
    qsizetype m_position = 0;
};

} // namespace

PredicateParser::PredicateParser(const QString &format, const QVariantList &arguments)
    : m_format(format)
    , m_arguments(arguments)
{ }

PredicatePtr PredicateParser::parse(Error *error)
{
    return parseWhole<PredicatePtr>([this] { return parseOr(); }, QStringLiteral("filter"), error);
}

ExpressionPtr PredicateParser::parseStandaloneExpression(Error *error)
{
    return parseWhole<ExpressionPtr>([this] { return parseExpression(); }, QStringLiteral("expression"), error);
}

template<class Result>
Result PredicateParser::parseWhole(const std::function<Result()> &parseRule, const QString &what, Error *error)
{
    try {
        // The length is checked before lexing, so an oversized text is refused without being
        // tokenized.
        if (m_format.size() > kMaxFormatLength)
            fail(QStringLiteral("the text is too long"), 0);
        m_tokens = Lexer(m_format).tokens();
        m_index = 0;
        m_depth = 0;
        m_nextArgument = 0;
        // An empty or all-space text is reported with its own message rather than as a missing
        // value.
        if (peek().kind == Token::Kind::End)
            fail(QStringLiteral("the %1 is empty").arg(what), 0);
        Result result = parseRule();
        // Tokens left over after a complete rule, as in "a == 1 b", are an error. The message
        // quotes at most 20 characters from the first leftover token.
        if (peek().kind != Token::Kind::End)
            fail(QStringLiteral("unexpected “%1”").arg(m_format.mid(peek().position, 20)), peek().position);
        return result;
    } catch (const ParseFailure &failure) {
        // The format is cut to 200 characters in both the message and the user info, and the
        // position is shown one-based.
        Error::set(
            error, Error::kAppDomain, Error::kAppCode,
            QStringLiteral("The %1 “%2” cannot be read: %3 at character %4.")
                .arg(what, m_format.left(200), failure.reason)
                .arg(failure.position + 1),
            { { QStringLiteral("format"), m_format.left(200) }, { QStringLiteral("position"), failure.position } });
        return nullptr;
    }
}

// The returned reference points into m_tokens, which does not change during a parse. At End it
// returns the End token again and again, so errors near the end all report the text's length.
const PredicateParser::Token &PredicateParser::take()
{
    const Token &token = m_tokens.at(m_index);
    if (token.kind != Token::Kind::End)
        ++m_index;
    return token;
}

// Only plain Identifier tokens can be keywords, compared case-insensitively; this is why "#key"
// escapes a keyword.
bool PredicateParser::isKeyword(const Token &token, const char *keyword) const
{
    return token.kind == Token::Kind::Identifier
        && token.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

bool PredicateParser::isSymbol(const Token &token, const char *symbol) const
{
    return token.kind == Token::Kind::Symbol && token.text == QLatin1String(symbol);
}

bool PredicateParser::takeKeyword(const char *keyword)
{
    if (!isKeyword(peek(), keyword))
        return false;
    take();
    return true;
}

bool PredicateParser::takeSymbol(const char *symbol)
{
    if (!isSymbol(peek(), symbol))
        return false;
    take();
    return true;
}

void PredicateParser::expectSymbol(const char *symbol)
{
    if (!takeSymbol(symbol))
        fail(QStringLiteral("“%1” expected").arg(QLatin1String(symbol)), peek().position);
}

// A throw leaves the count raised, which is harmless because parseWhole resets m_depth before each
// parse.
void PredicateParser::enter()
{
    if (++m_depth > kMaxNestingDepth)
        fail(QStringLiteral("the filter is nested too deeply"), peek().position);
}

void PredicateParser::fail(const QString &reason, qsizetype position) const
{
    throw ParseFailure { reason, position };
}

PredicatePtr PredicateParser::parseOr()
{
    // parseOr calls parseAnd, so AND binds tighter than OR. A single operand is returned
    // unwrapped, and "a == 1 OR b == 2 OR c == 3" becomes one flat OR of three subpredicates.
    QList<PredicatePtr> subpredicates { parseAnd() };
    while (takeKeyword("OR") || takeSymbol("||"))
        subpredicates.append(parseAnd());
    return subpredicates.size() == 1 ? subpredicates.constFirst() : CompoundPredicate::orPredicate(subpredicates);
}

PredicatePtr PredicateParser::parseAnd()
{
    QList<PredicatePtr> subpredicates { parseNot() };
    while (takeKeyword("AND") || takeSymbol("&&"))
        subpredicates.append(parseNot());
    return subpredicates.size() == 1 ? subpredicates.constFirst() : CompoundPredicate::andPredicate(subpredicates);
}

PredicatePtr PredicateParser::parseNot()
{
    // Each NOT counts toward the depth, so a long run of NOTs is bounded like parentheses.
    if (takeKeyword("NOT") || takeSymbol("!")) {
        enter();
        PredicatePtr negated = CompoundPredicate::notPredicate(parseNot());
        leave();
        return negated;
    }
    return parsePrimaryPredicate();
}

PredicatePtr PredicateParser::parsePrimaryPredicate()
{
    // Parentheses add a depth level but no node; the inner predicate is returned as it is.
    if (takeSymbol("(")) {
        enter();
        PredicatePtr inner = parseOr();
        expectSymbol(")");
        leave();
        return inner;
    }
    if (takeKeyword("TRUEPREDICATE"))
        return Predicate::truePredicate();
    if (takeKeyword("FALSEPREDICATE"))
        return Predicate::falsePredicate();
    return parseComparison();
}

PredicatePtr PredicateParser::parseComparison()
{
    using Op = ComparisonPredicate::Operator;
    using Modifier = ComparisonPredicate::Modifier;
    Modifier modifier = Modifier::Direct;
    bool none = false;
    // NONE has no modifier of its own: "NONE tags == 'x'" becomes NOT (ANY tags == 'x').
    if (takeKeyword("ANY") || takeKeyword("SOME")) {
        modifier = Modifier::Any;
    } else if (takeKeyword("ALL")) {
        modifier = Modifier::All;
    } else if (takeKeyword("NONE")) {
        modifier = Modifier::Any;
        none = true;
    }
    ExpressionPtr left = parseExpression();

    static const struct
    {
        const char *text;
        bool keyword;
        Op op;
    } operators[] = {
        { "==", false, Op::EqualTo },
        { "=", false, Op::EqualTo },
        { "!=", false, Op::NotEqualTo },
        { "<>", false, Op::NotEqualTo },
        { "<=", false, Op::LessThanOrEqualTo },
        { "=<", false, Op::LessThanOrEqualTo },
        { ">=", false, Op::GreaterThanOrEqualTo },
        { "=>", false, Op::GreaterThanOrEqualTo },
        { "<", false, Op::LessThan },
        { ">", false, Op::GreaterThan },
        { "LIKE", true, Op::Like },
        { "MATCHES", true, Op::Matches },
        { "BEGINSWITH", true, Op::BeginsWith },
        { "ENDSWITH", true, Op::EndsWith },
        { "CONTAINS", true, Op::Contains },
        { "IN", true, Op::In },
        { "BETWEEN", true, Op::Between },
    };
    const Token &token = peek();
    std::optional<Op> op;
    for (const auto &candidate : operators) {
        // Tokens are compared whole, so the order of the table only matters in that the first
        // match wins.
        if (candidate.keyword ? isKeyword(token, candidate.text) : isSymbol(token, candidate.text)) {
            op = candidate.op;
            break;
        }
    }
    if (!op)
        fail(QStringLiteral("an operator such as ==, LIKE or IN expected"), token.position);
    take();
    // Options come straight after the operator and before the right side, as in "name ==[c] 'x'".
    const int options = parseOptions();
    ExpressionPtr right = parseExpression();
    PredicatePtr comparison = ComparisonPredicate::create(std::move(left), std::move(right), *op, modifier, options);
    return none ? CompoundPredicate::notPredicate(std::move(comparison)) : comparison;
}

int PredicateParser::parseOptions()
{
    if (!isSymbol(peek(), "["))
        return 0;
    take();
    const Token &token = take();
    // "cd" lexes as one identifier, and so does "dc", in any case. "[c d]" fails because "d" is
    // found where "]" is expected.
    if (token.kind != Token::Kind::Identifier)
        fail(QStringLiteral("options c, d or cd expected"), token.position);
    int options = 0;
    for (const QChar c : token.text) {
        if (c.toLower() == QLatin1Char('c'))
            options |= ValueComparison::CaseInsensitive;
        else if (c.toLower() == QLatin1Char('d'))
            options |= ValueComparison::DiacriticInsensitive;
        else
            fail(QStringLiteral("unknown option “%1”").arg(c), token.position);
    }
    expectSymbol("]");
    return options;
}

ExpressionPtr PredicateParser::parseExpression()
{
    ExpressionPtr expression = parsePrimaryExpression();
    // Only the first dot is taken here; parseKeyPath takes the components that follow, so
    // "$source.name.first" becomes the key path "name.first" on the variable source.
    if (isSymbol(peek(), ".")) {
        // A key path on the value of a variable, a function or SELF: "$source.name".
        take();
        const Token &token = take();
        QString component;
        if (token.kind == Token::Kind::Identifier || token.kind == Token::Kind::EscapedIdentifier)
            component = token.text;
        else if (token.kind == Token::Kind::FormatArgument && token.text == QLatin1String("K"))
            component = keyPathArgument(token);
        else
            fail(QStringLiteral("a key expected after “.”"), token.position);
        return parseKeyPath(component, expression);
    }
    return expression;
}

ExpressionPtr PredicateParser::parseKeyPath(QString keyPath, ExpressionPtr operand)
{
    if (operand && operand->type() == Expression::Type::KeyPath) {
        keyPath = operand->keyPath() + QLatin1Char('.') + keyPath;
        operand = operand->operand();
    }
    // Each further component may be a name, an escaped name or a %K argument, which is checked to
    // be a writable key path.
    while (isSymbol(peek(), ".")) {
        take();
        const Token &token = take();
        if (token.kind == Token::Kind::Identifier || token.kind == Token::Kind::EscapedIdentifier)
            keyPath += QLatin1Char('.') + token.text;
        else if (token.kind == Token::Kind::FormatArgument && token.text == QLatin1String("K"))
            keyPath += QLatin1Char('.') + keyPathArgument(token);
        else
            fail(QStringLiteral("a key expected after “.”"), token.position);
    }
    return Expression::keyPath(keyPath, std::move(operand));
}

ExpressionPtr PredicateParser::parsePrimaryExpression()
{
    const Token &token = peek();
    switch (token.kind) {
    case Token::Kind::Number:
    case Token::Kind::String:
        return Expression::constant(take().value);
    case Token::Kind::Variable:
        return Expression::variable(take().text);
    case Token::Kind::FormatArgument:
        return formatArgument(take());
    case Token::Kind::EscapedIdentifier:
        return parseKeyPath(take().text, nullptr);
    case Token::Kind::Symbol:
        // A minus only negates a literal number: "-5" gives qint64 -5 and "-2.5" a negated
        // Decimal. "-9223372036854775808" goes through Decimal because its positive part overflows
        // qint64. "-$x" fails.
        if (isSymbol(token, "-")) {
            take();
            const Token &number = take();
            if (number.kind != Token::Kind::Number)
                fail(QStringLiteral("a number expected after “-”"), number.position);
            if (ValueComparison::isDecimal(number.value))
                return Expression::constant(QVariant::fromValue(-number.value.value<Decimal>()));
            return Expression::constant(-number.value.toLongLong());
        }
        if (isSymbol(token, "{"))
            return parseList();
        break;
    case Token::Kind::Identifier: {
        if (isKeyword(token, "YES") || isKeyword(token, "TRUE")) {
            take();
            return Expression::constant(true);
        }
        if (isKeyword(token, "NO") || isKeyword(token, "FALSE")) {
            take();
            return Expression::constant(false);
        }
        if (isKeyword(token, "NIL") || isKeyword(token, "NULL")) {
            take();
            return Expression::constant({});
        }
        if (isKeyword(token, "SELF")) {
            take();
            return Expression::evaluatedObject();
        }
        if (isKeyword(token, "FUNCTION"))
            return parseFunction();
        if (isKeyword(token, "CAST"))
            return parseCast();
        // A word Expression reserves that is not handled above falls through to the failure "a
        // value or key expected" instead of being read as a key.
        if (Expression::isReservedWord(token.text))
            break;
        const Token &name = take();
        // A name directly followed by "(" is a plain call such as "now()", with no operand.
        if (isSymbol(peek(), "(")) {
            take();
            enter();
            QList<ExpressionPtr> arguments = parseArguments();
            leave();
            return Expression::function(name.text, nullptr, std::move(arguments));
        }
        return parseKeyPath(name.text, nullptr);
    }
    case Token::Kind::End:
        fail(QStringLiteral("the filter ends too early"), token.position);
    }
    // Reached for a symbol other than "-" and "{", and for a reserved word.
    fail(QStringLiteral("a value or key expected"), token.position);
}

QList<ExpressionPtr> PredicateParser::parseArguments()
{
    QList<ExpressionPtr> arguments;
    // "f()" has no arguments. "f(a,)" fails because a value is expected where ")" stands.
    if (takeSymbol(")"))
        return arguments;
    for (;;) {
        arguments.append(parseExpression());
        if (takeSymbol(")"))
            return arguments;
        expectSymbol(",");
    }
}

ExpressionPtr PredicateParser::parseFunction()
{
    take(); // FUNCTION
    expectSymbol("(");
    enter();
    ExpressionPtr operand = parseExpression();
    expectSymbol(",");
    const Token &name = take();
    // The name may be a quoted text or a format argument of any conversion, whose argument is then
    // read as text.
    if (name.kind != Token::Kind::String && !(name.kind == Token::Kind::FormatArgument))
        fail(QStringLiteral("the function name must be a quoted text"), name.position);
    const QString functionName
        = name.kind == Token::Kind::String ? name.value.toString() : nextArgument(name).toString();
    if (functionName.isEmpty())
        fail(QStringLiteral("the function name is empty"), name.position);
    QList<ExpressionPtr> arguments;
    // Any further comma-separated expressions become arguments after the operand, as in
    // FUNCTION(now(), 'rangeForNextDays:', 7).
    while (takeSymbol(","))
        arguments.append(parseExpression());
    expectSymbol(")");
    leave();
    return Expression::function(functionName, std::move(operand), std::move(arguments));
}

ExpressionPtr PredicateParser::parseCast()
{
    // All five tokens are taken before their kinds are checked, so a malformed CAST may fail on a
    // missing symbol before the message about quoted values.
    const qsizetype position = take().position; // CAST
    expectSymbol("(");
    const Token &value = take();
    expectSymbol(",");
    const Token &type = take();
    expectSymbol(")");
    if (value.kind != Token::Kind::String || type.kind != Token::Kind::String)
        fail(QStringLiteral("CAST takes a quoted value and a quoted type"), position);
    const QString text = value.value.toString();
    const QString typeName = type.value.toString();
    if (typeName == QLatin1String("Date")) {
        // The date is converted to UTC and then written and read back; a date that does not
        // survive that round trip is refused.
        const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
        // A date that cannot be written back (past the year 9999 in UTC) is refused like a bad one.
        if (!date.isValid() || !QDateTime::fromString(date.toString(Qt::ISODateWithMs), Qt::ISODateWithMs).isValid())
            fail(QStringLiteral("“%1” is not a date").arg(text), value.position);
        return Expression::constant(date);
    }
    if (typeName == QLatin1String("Data")) {
        // With AbortOnBase64DecodingErrors, any character outside the Base64 alphabet fails the
        // decoding instead of being skipped.
        const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            fail(QStringLiteral("“%1” is not Base64 data").arg(text), value.position);
        return Expression::constant(*decoded);
    }
    fail(QStringLiteral("CAST to “%1” is not supported").arg(typeName), type.position);
}

ExpressionPtr PredicateParser::parseList()
{
    take(); // {
    enter();
    QList<ExpressionPtr> elements;
    if (!takeSymbol("}")) {
        for (;;) {
            elements.append(parseExpression());
            if (takeSymbol("}"))
                break;
            expectSymbol(",");
        }
    }
    leave();
    // A list of only constants folds into one constant list, so "{1, 'a'}" becomes the constant
    // [1, "a"] and "{}" an empty list. "{$low, 10}" stays an aggregate.
    QVariantList constants;
    for (const ExpressionPtr &element : std::as_const(elements)) {
        if (element->type() != Expression::Type::ConstantValue)
            return Expression::aggregate(std::move(elements));
        constants.append(element->constantValue());
    }
    return Expression::constant(constants);
}

QVariant PredicateParser::nextArgument(const Token &token)
{
    // Arguments are taken left to right, in the order their tokens appear; arguments left over at
    // the end are not reported.
    if (m_nextArgument >= m_arguments.size())
        fail(QStringLiteral("the filter needs more arguments than were given"), token.position);
    return m_arguments.at(m_nextArgument++);
}

QString PredicateParser::keyPathArgument(const Token &token)
{
    // The argument is read as text and must then pass isWritableKeyPath, so a number such as 0.25
    // is refused.
    const QString keyPath = nextArgument(token).toString();
    if (!isWritableKeyPath(keyPath))
        fail(QStringLiteral("%K needs a key path of names, not “%1”").arg(keyPath.left(40)), token.position);
    return keyPath;
}

ExpressionPtr PredicateParser::formatArgument(const Token &token)
{
    const QString &conversion = token.text;
    if (conversion == QLatin1String("K"))
        return parseKeyPath(keyPathArgument(token), nullptr);
    const QVariant argument = nextArgument(token);
    // A nil argument stays a nil constant rather than becoming 0, "" or 0.0. Any other value is
    // converted, so the string "12" given for %d becomes 12.
    if (conversion == QLatin1String("d"))
        return Expression::constant(ValueComparison::isNil(argument) ? QVariant() : QVariant(argument.toLongLong()));
    if (conversion == QLatin1String("f"))
        return Expression::constant(ValueComparison::isNil(argument) ? QVariant() : QVariant(argument.toDouble()));
    if (conversion == QLatin1String("s"))
        return Expression::constant(ValueComparison::isNil(argument) ? QVariant() : QVariant(argument.toString()));
    // Collections travel as lists of values, whatever container the caller held them in.
    if (argument.metaType() == QMetaType::fromType<QStringList>()
        || argument.metaType() == QMetaType::fromType<QSet<QString>>()) {
        QVariantList elements;
        for (const QString &element : argument.metaType() == QMetaType::fromType<QStringList>()
                 ? argument.toStringList()
                 : argument.value<QSet<QString>>().values())
            elements.append(element);
        return Expression::constant(elements);
    }
    // Every other %@ argument is kept as the constant exactly as given.
    return Expression::constant(argument);
}
