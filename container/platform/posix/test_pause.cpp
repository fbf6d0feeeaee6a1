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
std::atomic<bool> named_outputs{false};

}  // namespace

void AllowTestPauses() { allowed = true; }

void PauseForTest(const char* point) {
  if (!allowed) return;
  const char* wanted = std::getenv("BREVOX_TEST_PAUSE");
  if (wanted == nullptr || std::strcmp(wanted, point) != 0 || paused.exchange(true)) return;
  ::raise(SIGSTOP);
}

bool TestWantsNamedOutputs() {
  return named_outputs || (allowed && std::getenv("BREVOX_TEST_NAMED_OUTPUTS") != nullptr);
}

void WriteNamedOutputsForTest(bool named) { named_outputs = named; }

std::int64_t TestClockOffset() {
  const char* offset = allowed ? std::getenv("BREVOX_TEST_CLOCK_OFFSET") : nullptr;
  return offset != nullptr ? std::strtoll(offset, nullptr, 10) : 0;
}

}  // namespace brevox::detail
#endif
