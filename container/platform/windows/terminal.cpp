#include "container/platform/terminal.h"

#include <windows.h>

#include "container/platform/windows/console_mode.h"
#include "container/platform/windows/wide_text.h"

namespace brevox::detail {
namespace {

void Say(HANDLE out, const std::wstring& text) {
  DWORD written = 0;
  ::WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

HANDLE OpenConsole(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

}  // namespace

struct Terminal::Handles {
  HANDLE in;
  HANDLE out;
};

Terminal::Terminal() : handles_(new Handles{OpenConsole(L"CONIN$"), OpenConsole(L"CONOUT$")}) {}

Terminal::~Terminal() {
  if (handles_->in != INVALID_HANDLE_VALUE) ::CloseHandle(handles_->in);
  if (handles_->out != INVALID_HANDLE_VALUE) ::CloseHandle(handles_->out);
}

bool Terminal::Available() const {
  DWORD mode = 0;
  return handles_->in != INVALID_HANDLE_VALUE && handles_->out != INVALID_HANDLE_VALUE &&
         ::GetConsoleMode(handles_->in, &mode) != 0;
}

std::optional<std::string> Terminal::AskHidden(const std::string& prompt) {
  Say(handles_->out, Widen(prompt));
  DWORD saved = 0;
  ::GetConsoleMode(handles_->in, &saved);
  RememberConsoleMode(handles_->in, saved);
  ::SetConsoleMode(handles_->in,
                   (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
  std::wstring line;
  bool failed = false;
  for (;;) {
    wchar_t c = 0;
    DWORD got = 0;
    if (!::ReadConsoleW(handles_->in, &c, 1, &got, nullptr)) {
      failed = true;
      break;
    }
    if (got == 0 || c == L'\n') break;
    line.push_back(c);
  }
  ::SetConsoleMode(handles_->in, saved);
  ForgetConsoleMode();
  Say(handles_->out, L"\r\n");
  if (failed) return std::nullopt;
  if (!line.empty() && line.back() == L'\r') line.pop_back();
  return Narrow(line);
}

bool StartedFromTerminal() {
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  return error != nullptr && error != INVALID_HANDLE_VALUE && ::GetFileType(error) != FILE_TYPE_UNKNOWN;
}

unsigned StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return static_cast<unsigned>(columns);
  }
  return 80;
}

}  // namespace brevox::detail
