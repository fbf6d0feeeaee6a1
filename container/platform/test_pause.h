// Named points where the program stops, the first time any of its threads
// reaches one, when the environment variable BREVOX_TEST_PAUSE names it, so
// that tests can act at an exact moment of an operation (send a signal, put
// a file in the way) instead of racing it.
// On POSIX the program stops itself (SIGSTOP) and the test continues it
// (SIGCONT). On Windows it creates the file BREVOX_TEST_PAUSE_FILE names and
// waits until the test deletes it. Without the variable nothing happens,
// and nothing at all in a process that did not allow it: the programs do,
// at start; a program using the library never stops. Builds that ship
// (BREVOX_TEST_HOOKS off) have no such points.
//
//   output-created   an output's temporary file exists, nothing written yet
//   before-commit    the output is complete, just before it takes its name
//   before-remove    a batch's outputs are on disk, their sources not yet removed
//
// BREVOX_TEST_CLOCK_OFFSET (seconds) moves the clock that tells how old a
// leftover temporary file is, so that tests need not wait a day.
#pragma once

#include <cstdint>

namespace brevox::detail {

#if BREVOX_TEST_HOOKS
void AllowTestPauses();
void PauseForTest(const char* point);
// BREVOX_TEST_NAMED_OUTPUTS set (or, in a test's own process,
// WriteNamedOutputsForTest): outputs are written under a hidden temporary
// name even where the system could leave them unnamed, so that tests reach
// that way too.
bool TestWantsNamedOutputs();
void WriteNamedOutputsForTest(bool named);
std::int64_t TestClockOffset();
#else
inline void AllowTestPauses() {}
inline void PauseForTest(const char*) {}
inline bool TestWantsNamedOutputs() { return false; }
inline void WriteNamedOutputsForTest(bool) {}
inline std::int64_t TestClockOffset() { return 0; }
#endif

}  // namespace brevox::detail
