// What an interruption that ends the process must put right first.
//
// Output files are written under a temporary name and renamed into place
// when complete. While one is being written its path is registered here; on
// an interruption (SIGINT, SIGTERM, SIGHUP or SIGQUIT on POSIX; Ctrl+C,
// Ctrl+Break or the console window closed on Windows) the handler removes every
// registered file, puts back terminal settings a password prompt changed,
// prints "<program>: interrupted." on a line of its own and ends the
// process (on POSIX by the same signal). Any number of files may be
// registered at once, from any thread.
#pragma once

#include <string>

namespace brevox::detail {

// Process-wide set-up, once at start. `program_name` begins the interrupt
// message. A signal the process was started to ignore (nohup, a background
// job) stays ignored. SIGXFSZ is ignored too, so a write past the file-size
// limit is an ordinary write error instead of a death that leaves the
// temporary file behind.
void RemoveTemporaryFilesOnInterrupt(const char* program_name);

// A registration: the path is removed on an interruption until Release()
// (or the destructor) runs. Register before the file is created, so an
// interruption right after it appears still removes it.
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

  // Runs `make`, which creates the file at the path, so that an
  // interruption cannot miss it: one that comes meanwhile on another thread
  // waits until the file exists before it removes the files, and a
  // creation that would begin once an interruption is being handled never
  // does (its thread waits for the end of the process).
  template <typename Make>
  auto Create(Make make) {
    BeginCreating();
    auto made = make();
    EndCreating();
    return made;
  }

  struct Slot;

 private:
  void BeginCreating();
  void EndCreating();

  Slot* slot_ = nullptr;
};

// While a line is partly written on standard error (a progress line), the
// interrupt message starts on a new line.
void SetPartialLineOnStderr(bool partial);

}  // namespace brevox::detail
