// Windows only: a console input mode the interrupt handler puts back (echo
// off while a password is typed); the prompt puts it back itself too.
#pragma once

#include <windows.h>

namespace brevox::detail {

void RememberConsoleMode(HANDLE console, DWORD mode);
void ForgetConsoleMode();

}  // namespace brevox::detail
