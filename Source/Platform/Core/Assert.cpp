/*
 * Keeps the process-wide assertion mode and turns a failure into either a thrown AssertionFailure
 * or a stderr message followed by abort, as that mode says.
 */
#include "Platform/Core/Assert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace Assertions {

// Atomic, so tests can switch the mode while other threads assert; it starts in Abort.
static std::atomic<Mode> s_mode { Mode::Abort };

void setMode(Mode mode)
{
    s_mode = mode;
}

Mode mode()
{
    return s_mode;
}

void fail(const char *condition, const char *message, const char *file, int line)
{
    std::string text
        = std::string("Assertion failed: ") + condition + " (" + message + ") at " + file + ":" + std::to_string(line);
    if (s_mode == Mode::Throw)
        throw AssertionFailure(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}

void failInTests(const std::string &message, const char *file, int line)
{
    if (s_mode == Mode::Throw)
        throw AssertionFailure("Assertion failed: " + message + " at " + file + ":" + std::to_string(line));
}

} // namespace Assertions
