#include "container/platform/temp_file_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
constinit struct termios terminal_changed_settings {};
constinit char terminal_prompt[256] = "";
constinit std::size_t terminal_prompt_length = 0;
// Stopped by SIGTSTP with the settings put back: SIGCONT shows the prompt.
constinit std::atomic<bool> stopped_at_prompt{false};
// The prompt is still on: SIGCONT brings its settings back.
constinit std::atomic<bool> prompt_on{false};
constinit struct sigaction previous_stop_action {};
constinit struct sigaction previous_continue_action {};

// ^\ (SIGQUIT) ends the program as ^C does.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Only async-signal-safe calls here and in the handlers below: unlink,
// tcsetattr, write, signal, sigaction, sigprocmask, raise (and
// pthread_self, which reads the thread's own register).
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

// ^Z at a prompt: the terminal as it was for whoever takes it over (the
// shell), then the stop itself, as if no handler were there.
extern "C" void StopWithTerminalRestored(int signal_number) {
  const int saved_errno = errno;
  if (terminal_changed.load()) {
    ::tcsetattr(terminal_fd, TCSANOW, &terminal_settings);
    stopped_at_prompt.store(true);
  }
  struct sigaction current {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(signal_number, &stop, &current);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal_number);  // stops here until SIGCONT
  ::sigaction(signal_number, &current, nullptr);
  errno = saved_errno;
}

// fg: the prompt's settings again (the shell may have changed them while
// the process was stopped) and, after a stop at the prompt, the prompt.
extern "C" void ResumeWithTerminalChanged(int) {
  const int saved_errno = errno;
  if (terminal_changed.load() && prompt_on.load()) {
    ::tcsetattr(terminal_fd, TCSANOW, &terminal_changed_settings);
    if (stopped_at_prompt.exchange(false)) {
      [[maybe_unused]] const ssize_t ignored = ::write(terminal_fd, terminal_prompt, terminal_prompt_length);
    }
  }
  errno = saved_errno;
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

TerminalSettingsGuard::TerminalSettingsGuard(int fd, const struct termios& saved, const struct termios& changed,
                                             const std::string& prompt) {
  terminal_fd = fd;
  terminal_settings = saved;
  terminal_changed_settings = changed;
  terminal_prompt_length = std::min(prompt.size(), sizeof terminal_prompt);
  std::memcpy(terminal_prompt, prompt.data(), terminal_prompt_length);
  stopped_at_prompt.store(false);
  prompt_on.store(true);
  terminal_changed.store(true);
  // A stop the process was started to ignore stays ignored.
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = StopWithTerminalRestored;
  ::sigaction(SIGTSTP, nullptr, &previous_stop_action);
  if (previous_stop_action.sa_handler != SIG_IGN) ::sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = ResumeWithTerminalChanged;
  ::sigaction(SIGCONT, &action, &previous_continue_action);
}

void TerminalSettingsGuard::Ending() { prompt_on.store(false); }

TerminalSettingsGuard::~TerminalSettingsGuard() {
  prompt_on.store(false);
  ::sigaction(SIGTSTP, &previous_stop_action, nullptr);
  ::sigaction(SIGCONT, &previous_continue_action, nullptr);
  terminal_changed.store(false);
}

void TemporaryFileGuard::Release() {
  if (slot_ == nullptr) return;
  slot_->ready.store(false);
  slot_->claimed.store(false);
  slot_ = nullptr;
}

}  // namespace brevox::detail
