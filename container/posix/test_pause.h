// Named points where the program stops itself (SIGSTOP) when the
// environment variable BREVOX_TEST_PAUSE names them, so that tests can act
// at an exact moment of an operation (send a signal, put a file in the way)
// instead of racing it. Without the variable nothing happens, and nothing
// at all in a process that did not allow it: the programs do, at start; a
// program using the library never stops itself.
//
//   output-created   an output's temporary file exists, nothing written yet
//   before-commit    the output is complete, just before it takes its name
#pragma once

namespace brevox {

void AllowTestPauses();
void PauseForTest(const char* point);

}  // namespace brevox
