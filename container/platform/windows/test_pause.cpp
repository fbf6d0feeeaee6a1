#include "container/platform/test_pause.h"

#if BREVOX_TEST_HOOKS
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "container/platform/environment.h"
#include "container/platform/windows/wide_text.h"

namespace brevox::detail {
namespace {

std::atomic<bool> allowed{false};
std::atomic<bool> paused{false};
std::atomic<bool> named_outputs{false};

}  // namespace

void AllowTestPauses() { allowed = true; }

void PauseForTest(const char* point) {
  if (!allowed || EnvironmentVariable("BREVOX_TEST_PAUSE") != point || paused.exchange(true)) return;
  const std::optional<std::string> marker = EnvironmentVariable("BREVOX_TEST_PAUSE_FILE");
  if (!marker) return;
  // Says "stopped here" by making the file, and goes on once the test has
  // deleted it.
  const std::wstring path = WidePath(*marker);
  const HANDLE made = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (made == INVALID_HANDLE_VALUE) return;
  ::CloseHandle(made);
  while (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) ::Sleep(5);
}

bool TestWantsNamedOutputs() {
  return named_outputs || (allowed && EnvironmentVariable("BREVOX_TEST_NAMED_OUTPUTS").has_value());
}

void WriteNamedOutputsForTest(bool named) { named_outputs = named; }

std::int64_t TestClockOffset() {
  const std::optional<std::string> offset = allowed ? EnvironmentVariable("BREVOX_TEST_CLOCK_OFFSET") : std::nullopt;
  return offset ? std::strtoll(offset->c_str(), nullptr, 10) : 0;
}

}  // namespace brevox::detail
#endif
