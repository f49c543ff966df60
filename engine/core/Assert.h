// TW_ASSERT(condition, message): checks an invariant that only a programmer's mistake can break
// (an index out of its range, a call in the wrong state). A failed check prints the condition,
// the message and the place to stderr and aborts. The checks are compiled in when
// TW_ENABLE_ASSERTS is defined (Debug builds and every build with the tests) and cost nothing
// otherwise: the condition is then not evaluated, so it must have no effect the program needs.
// Bad outside input (files, replies, user actions) is never asserted: it gets a clear error.
#pragma once

namespace Engine {

[[noreturn]] void AssertFailed(const char* condition, const char* message, const char* file, int line);

}  // namespace Engine

#if defined(TW_ENABLE_ASSERTS)
#define TW_ASSERT(condition, message) \
    ((condition) ? static_cast<void>(0) : ::Engine::AssertFailed(#condition, message, __FILE__, __LINE__))
#else
#define TW_ASSERT(condition, message) static_cast<void>(sizeof(!(condition)))
#endif
