// POSIX only: terminal settings the interrupt handler puts back.
#pragma once

#include <termios.h>

namespace brevox::detail {

// Terminal settings to put back on a signal while they are changed (echo
// off while a password is typed); the owner puts them back itself too.
class TerminalSettingsGuard {
 public:
  TerminalSettingsGuard(int fd, const struct termios& saved);
  ~TerminalSettingsGuard();
  TerminalSettingsGuard(const TerminalSettingsGuard&) = delete;
  TerminalSettingsGuard& operator=(const TerminalSettingsGuard&) = delete;
};

}  // namespace brevox::detail
