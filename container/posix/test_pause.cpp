#include "container/posix/test_pause.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>

namespace brevox {

void PauseForTest(const char* point) {
  const char* wanted = std::getenv("BREVOX_TEST_PAUSE");
  if (wanted != nullptr && std::strcmp(wanted, point) == 0) ::raise(SIGSTOP);
}

}  // namespace brevox
