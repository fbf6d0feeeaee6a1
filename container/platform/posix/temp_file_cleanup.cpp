#include "container/platform/temp_file_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "container/platform/posix/terminal_guard.h"

namespace brevox::detail {

// Registered paths live in slots of a list that only ever grows: a slot is
// reused once released, never freed, so the signal handler can walk the
// list at any moment without locks and touch nothing but the slots and
// unlink. The list is as long as the most files ever open at once.
struct TemporaryFileGuard::Slot {
  static constexpr std::size_t kMaxPath = 4096;
  std::atomic<bool> claimed{false};   // owned by a guard
  std::atomic<bool> ready{false};     // `path` is complete and to be removed
  std::atomic<bool> creating{false};  // the file is being created, by `creator`
  std::atomic<pthread_t> creator{};
  Slot* next = nullptr;  // set once, before the slot is published
  char path[kMaxPath]{};
};

namespace {

using Slot = TemporaryFileGuard::Slot;

constinit std::atomic<Slot*> slots{nullptr};

// "<program>: interrupted.\n", written whole by the handler.
constinit char interrupt_message[128] = "interrupted.\n";
constinit std::size_t interrupt_message_length = 13;

constinit std::atomic<bool> partial_line{false};

// Set once an interruption is being handled: no temporary file is created
// from then on.
constinit std::atomic<bool> interrupted{false};

// One terminal at a time is changed (the prompt holds a lock).
constinit std::atomic<bool> terminal_changed{false};
constinit int terminal_fd = -1;
constinit struct termios terminal_settings {};

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: unlink, tcsetattr, write, signal, raise
// (and pthread_self, which reads the thread's own register).
extern "C" void RemoveTemporariesAndDie(int signal_number) {
  interrupted.store(true);
  // A file another thread is creating is waited for, so that it is removed
  // below; a creation this thread was in the middle of never goes on.
  const pthread_t self = ::pthread_self();
  for (Slot* slot = slots.load(); slot != nullptr; slot = slot->next) {
    while (slot->creating.load() && !::pthread_equal(slot->creator.load(), self)) {}
  }
  for (Slot* slot = slots.load(); slot != nullptr; slot = slot->next) {
    if (slot->ready.load()) ::unlink(slot->path);
  }
  if (terminal_changed.load()) ::tcsetattr(terminal_fd, TCSANOW, &terminal_settings);
  if (partial_line.load()) {
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, "\n", 1);
  }
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, interrupt_message, interrupt_message_length);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

Slot* ClaimSlot() {
  for (Slot* slot = slots.load(); slot != nullptr; slot = slot->next) {
    bool expected = false;
    if (slot->claimed.compare_exchange_strong(expected, true)) return slot;
  }
  auto* slot = new Slot;  // never freed: the handler may be reading the list
  slot->claimed.store(true);
  Slot* head = slots.load();
  do {
    slot->next = head;
  } while (!slots.compare_exchange_weak(head, slot));
  return slot;
}

}  // namespace

void RemoveTemporaryFilesOnInterrupt(const char* program_name) {
  const std::size_t name_length = std::strlen(program_name);
  static constexpr char kTail[] = ": interrupted.\n";
  if (name_length + sizeof kTail <= sizeof interrupt_message) {
    std::memcpy(interrupt_message, program_name, name_length);
    std::memcpy(interrupt_message + name_length, kTail, sizeof kTail);
    interrupt_message_length = name_length + sizeof kTail - 1;
  }

  struct sigaction action {};
  action.sa_handler = RemoveTemporariesAndDie;
  // One clean-up at a time: the other signals wait until the process is gone.
  sigemptyset(&action.sa_mask);
  for (int s : kCleanupSignals) sigaddset(&action.sa_mask, s);
  for (int s : kCleanupSignals) {
    struct sigaction previous {};
    if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

TemporaryFileGuard::TemporaryFileGuard(const std::string& path) {
  if (path.size() >= Slot::kMaxPath) return;  // no such path can be created anyway
  slot_ = ClaimSlot();
  std::memcpy(slot_->path, path.c_str(), path.size() + 1);
  slot_->ready.store(true);
}

TemporaryFileGuard& TemporaryFileGuard::operator=(TemporaryFileGuard&& other) noexcept {
  if (this != &other) {
    Release();
    slot_ = other.slot_;
    other.slot_ = nullptr;
  }
  return *this;
}

// Each side first says what it does, then looks at the other: either the
// creation sees the interruption and never starts, or the interruption sees
// the creation and waits for it (both may see each other: the creation then
// stands down first).
void TemporaryFileGuard::BeginCreating() {
  if (slot_ == nullptr) return;
  slot_->creator.store(::pthread_self());
  slot_->creating.store(true);
  if (interrupted.load()) {
    slot_->creating.store(false);
    for (;;) ::pause();
  }
}

void TemporaryFileGuard::EndCreating() {
  if (slot_ != nullptr) slot_->creating.store(false);
}

void SetPartialLineOnStderr(bool partial) { partial_line.store(partial); }

TerminalSettingsGuard::TerminalSettingsGuard(int fd, const struct termios& saved) {
  terminal_fd = fd;
  terminal_settings = saved;
  terminal_changed.store(true);
}

TerminalSettingsGuard::~TerminalSettingsGuard() { terminal_changed.store(false); }

void TemporaryFileGuard::Release() {
  if (slot_ == nullptr) return;
  slot_->ready.store(false);
  slot_->claimed.store(false);
  slot_ = nullptr;
}

}  // namespace brevox::detail
