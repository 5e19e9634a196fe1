// Assertions for programming errors (a missing context, an index past the end). They name the file
// and line; by default they log and abort, and tests switch them to throwing AssertionFailure so a
// broken precondition can be checked. AMBREL_ASSERT_IN_TESTS is for errors the application logs and
// survives: it fails only tests. Safe on any thread.
#pragma once

#include <stdexcept>
#include <string>

class AssertionFailure : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

namespace Assertions {
enum class Mode { Abort, Throw };
void setMode(Mode mode);
Mode mode();
[[noreturn]] void fail(const char *condition, const char *message, const char *file, int line);
// A programming error the application survives (the caller has logged it and goes on) but a test must
// not: throws AssertionFailure in Throw mode, does nothing otherwise.
void failInTests(const std::string &message, const char *file, int line);
} // namespace Assertions

#define AMBREL_ASSERT(condition, message)                                                                              \
    do {                                                                                                               \
        if (!(condition)) [[unlikely]]                                                                                 \
            ::Assertions::fail(#condition, message, __FILE__, __LINE__);                                               \
    } while (false)

#define AMBREL_ASSERT_IN_TESTS(condition, message)                                                                     \
    do {                                                                                                               \
        if (!(condition)) [[unlikely]]                                                                                 \
            ::Assertions::failInTests(message, __FILE__, __LINE__);                                                    \
    } while (false)
