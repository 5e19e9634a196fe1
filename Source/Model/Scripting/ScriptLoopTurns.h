// Makes every loop of a script call a function at the start of each pass, so that a long-running script
// gives its host a chance to turn the event loop (and read a click on Stop): the script engine offers
// no hook of its own while a script runs. The call is inserted on the lines it belongs to, so errors
// still name the script's own lines. A script that does not parse comes back unchanged (running it
// reports the syntax error).
#pragma once

#include <QString>

namespace ScriptLoopTurns {

// `call` is an expression statement without its semicolon, such as "turn()".
QString instrumented(const QString &script, const QString &call);

} // namespace ScriptLoopTurns
