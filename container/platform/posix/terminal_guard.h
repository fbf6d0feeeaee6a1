// POSIX only: terminal settings the interrupt handler puts back.
#pragma once

#include <termios.h>

namespace brevox::detail {

#include <string>

// Terminal settings to put back on a signal while they are changed (echo
// off while a password is typed); the owner puts them back itself too.
// While the guard lives, a stop from the terminal (^Z, SIGTSTP) puts the
// saved settings back before the process stops, and SIGCONT (fg) brings the
// changed ones (`changed`) again and shows `prompt` anew: the shell gets
// its terminal as it was, and what is typed after fg is not shown either.
class TerminalSettingsGuard {
 public:
  TerminalSettingsGuard(int fd, const struct termios& saved, const struct termios& changed, const std::string& prompt);
  ~TerminalSettingsGuard();
  // Before the owner puts the settings back: SIGCONT no longer brings the
  // changed ones again.
  void Ending();
  TerminalSettingsGuard(const TerminalSettingsGuard&) = delete;
  TerminalSettingsGuard& operator=(const TerminalSettingsGuard&) = delete;
};

}  // namespace brevox::detail
