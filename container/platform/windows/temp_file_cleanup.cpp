#include "container/platform/temp_file_cleanup.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

#include "container/platform/windows/console_mode.h"
#include "container/platform/windows/wide_text.h"

namespace brevox::detail {

// The handler runs on a thread of its own, as an ordinary function: it may
// take a lock and convert text, unlike a POSIX signal handler.
struct TemporaryFileGuard::Slot {
  std::wstring path;
};

namespace {

using Slot = TemporaryFileGuard::Slot;

// What ends a console program that was interrupted (STATUS_CONTROL_C_EXIT).
constexpr UINT kInterruptedStatus = 0xC000013A;

std::mutex registry_mutex;
std::set<Slot*>& Registry() {
  static std::set<Slot*> slots;
  return slots;
}

std::string interrupt_message = "interrupted.\n";
std::atomic<bool> partial_line{false};

HANDLE changed_console = nullptr;  // under registry_mutex
DWORD saved_console_mode = 0;

BOOL WINAPI RemoveTemporariesAndExit(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  // Held until the process is gone: no output takes its name meanwhile,
  // and no other interruption runs this twice.
  registry_mutex.lock();
  for (const Slot* slot : Registry()) ::DeleteFileW(slot->path.c_str());
  if (changed_console != nullptr) ::SetConsoleMode(changed_console, saved_console_mode);
  const std::string message = (partial_line.load() ? "\n" : "") + interrupt_message;
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  ::WriteFile(error, message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
  // As a signal ends a POSIX program: nothing else runs, the system closes
  // the files (and with them goes what was deleted above).
  ::TerminateProcess(::GetCurrentProcess(), kInterruptedStatus);
  return TRUE;
}

}  // namespace

void RemoveTemporaryFilesOnInterrupt(const char* program_name) {
  interrupt_message = std::string(program_name) + ": interrupted.\n";
  // A process started to ignore Ctrl+C is never sent it: that stays so.
  ::SetConsoleCtrlHandler(RemoveTemporariesAndExit, TRUE);
}

TemporaryFileGuard::TemporaryFileGuard(const std::string& path) : slot_(new Slot{WidePath(path)}) {
  const std::lock_guard<std::mutex> lock(registry_mutex);
  Registry().insert(slot_);
}

TemporaryFileGuard& TemporaryFileGuard::operator=(TemporaryFileGuard&& other) noexcept {
  if (this != &other) {
    Release();
    slot_ = other.slot_;
    other.slot_ = nullptr;
  }
  return *this;
}

void TemporaryFileGuard::Release() {
  if (slot_ == nullptr) return;
  {
    const std::lock_guard<std::mutex> lock(registry_mutex);
    Registry().erase(slot_);
  }
  delete slot_;
  slot_ = nullptr;
}

// The handler takes the lock for good: a creation under way ends first,
// and none begins after.
void TemporaryFileGuard::BeginCreating() { registry_mutex.lock(); }

void TemporaryFileGuard::EndCreating() { registry_mutex.unlock(); }

void SetPartialLineOnStderr(bool partial) { partial_line.store(partial); }

void RememberConsoleMode(HANDLE console, DWORD mode) {
  const std::lock_guard<std::mutex> lock(registry_mutex);
  changed_console = console;
  saved_console_mode = mode;
}

void ForgetConsoleMode() {
  const std::lock_guard<std::mutex> lock(registry_mutex);
  changed_console = nullptr;
}

}  // namespace brevox::detail
