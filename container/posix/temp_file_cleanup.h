// Unfinished output files are removed when the process is ended by a signal.
//
// Output files are written under a temporary name and renamed into place
// when complete. While one is being written its path is registered here; on
// SIGINT, SIGTERM or SIGHUP the handler removes every registered file,
// prints "<program>: interrupted." and ends the process by the same signal.
// Any number of files may be registered at once, from any thread.
#pragma once

#include <string>

namespace brevox {

// Process-wide set-up, once at start. `program_name` begins the interrupt
// message. A signal the process was started to ignore (nohup, a background
// job) stays ignored. SIGXFSZ is ignored too, so a write past the file-size
// limit is an ordinary write error instead of a death that leaves the
// temporary file behind.
void RemoveTemporaryFilesOnSignals(const char* program_name);

// A registration: the path is removed on a signal until Release() (or the
// destructor) runs. Register before the file is created, so a signal right
// after it appears still removes it.
class TemporaryFileGuard {
 public:
  TemporaryFileGuard() = default;
  explicit TemporaryFileGuard(const std::string& path);
  ~TemporaryFileGuard() { Release(); }
  TemporaryFileGuard(TemporaryFileGuard&& other) noexcept : slot_(other.slot_) { other.slot_ = nullptr; }
  TemporaryFileGuard& operator=(TemporaryFileGuard&& other) noexcept;
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

  // Stops watching the path (it was renamed into place or removed).
  void Release();

  struct Slot;

 private:
  Slot* slot_ = nullptr;
};

}  // namespace brevox
