#include "Model/Scripting/ScriptLoopTurns.h"

// The engine's own parser: the same reading of the script as the engine's, so that no loop is missed.
#include <private/qqmljsast_p.h>
#include <private/qqmljsastvisitor_p.h>
#include <private/qqmljsengine_p.h>
#include <private/qqmljslexer_p.h>
#include <private/qqmljsparser_p.h>

#include <algorithm>
#include <vector>

namespace {

using namespace QQmlJS;

struct Insertion
{
    quint32 offset = 0;
    QString text;
    bool closes = false;
};

class LoopFinder : public AST::Visitor
{
public:
    explicit LoopFinder(const QString &call)
        : m_call(call + QLatin1Char(';'))
    { }

    std::vector<Insertion> insertions;
    bool tooDeep = false;

    bool visit(AST::WhileStatement *loop) override { return addTurn(loop->statement); }
    bool visit(AST::DoWhileStatement *loop) override { return addTurn(loop->statement); }
    bool visit(AST::ForStatement *loop) override { return addTurn(loop->statement); }
    bool visit(AST::ForEachStatement *loop) override { return addTurn(loop->statement); }
    void throwRecursionDepthError() override { tooDeep = true; }

private:
    bool addTurn(AST::Statement *body)
    {
        if (!body)
            return true;
        if (auto *block = AST::cast<AST::Block *>(body)) {
            insertions.push_back({ block->lbraceToken.end(), m_call, false });
            return true;
        }
        // A single statement becomes a block that starts with the call.
        insertions.push_back({ body->firstSourceLocation().begin(), QLatin1Char('{') + m_call, false });
        insertions.push_back({ body->lastSourceLocation().end(), QStringLiteral("}"), true });
        return true;
    }

    QString m_call;
};

} // namespace

namespace ScriptLoopTurns {

QString instrumented(const QString &script, const QString &call)
{
    Engine engine;
    Lexer lexer(&engine);
    lexer.setCode(script, 1, false);
    Parser parser(&engine);
    if (!parser.parseProgram() || !parser.rootNode())
        return script;
    LoopFinder finder(call);
    parser.rootNode()->accept(&finder);
    if (finder.tooDeep)
        return script;
    // From the end backwards, so that earlier offsets stay valid; where a block closes and another
    // opens at one offset, the closing brace comes first.
    std::stable_sort(finder.insertions.begin(), finder.insertions.end(), [](const Insertion &a, const Insertion &b) {
        if (a.offset != b.offset)
            return a.offset > b.offset;
        return !a.closes && b.closes;
    });
    QString result = script;
    for (const Insertion &insertion : finder.insertions)
        result.insert(qsizetype(std::min<quint32>(insertion.offset, quint32(result.size()))), insertion.text);
    return result;
}

} // namespace ScriptLoopTurns
