#include "container/platform/test_pause.h"

#if BREVOX_TEST_HOOKS
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace brevox::detail {
namespace {

std::atomic<bool> allowed{false};
std::atomic<bool> paused{false};

}  // namespace

void AllowTestPauses() { allowed = true; }

void PauseForTest(const char* point) {
  if (!allowed) return;
  const char* wanted = std::getenv("BREVOX_TEST_PAUSE");
  if (wanted == nullptr || std::strcmp(wanted, point) != 0 || paused.exchange(true)) return;
  ::raise(SIGSTOP);
}

bool TestWantsNamedOutputs() { return allowed && std::getenv("BREVOX_TEST_NAMED_OUTPUTS") != nullptr; }

}  // namespace brevox::detail
#endif
