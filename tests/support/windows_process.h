// Windows only: runs a program as a child process, for tests of the real
// executables, with its standard streams in files and its exit status.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace brevox::detail::test {

// Asks first for the length, then fills a string of that size. Passing the byte count keeps a
// terminator out of the length, so "\xC3\xA9" gives exactly one wide character. Empty text returns
// early because MultiByteToWideChar rejects a zero length.
inline std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

struct WindowsProgramResult {
  // Stays at 0xFFFFFFFF when the program did not start, so that case cannot pass for exit status
  // 0.
  DWORD exit_status = ~0u;
  std::string out;
  std::string err;
};

// One argument quoted as the C runtime splits a command line: backslashes
// are literal except before a quote.
inline std::wstring QuoteArgument(const std::wstring& argument) {
  // An empty argument must still be quoted, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. One backslash
    // before a quote becomes 2 * 1 + 1 = 3, which reads back as a backslash and a literal quote;
    // before other characters the run is copied as it is.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// Ctrl+C as a user presses it in the console of `process_id`, a child
// started with a console of its own (CREATE_NO_WINDOW gives one that is not
// drawn). A process can send console events only to a console it is
// attached to, so this process attaches to the child's, ignoring the event
// itself, until the object goes (after the child has ended).
class ConsoleInterrupt {
 public:
  explicit ConsoleInterrupt(DWORD process_id) {
    ::FreeConsole();
    attached_ = ::AttachConsole(process_id) != 0;
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    sent_ = attached_ && ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
  }
  ~ConsoleInterrupt() {
    ::FreeConsole();
    ::SetConsoleCtrlHandler(nullptr, FALSE);
  }
  ConsoleInterrupt(const ConsoleInterrupt&) = delete;
  ConsoleInterrupt& operator=(const ConsoleInterrupt&) = delete;

  bool Sent() const { return sent_; }

 private:
  bool attached_ = false;
  bool sent_ = false;
};

// A started child; Wait() collects its status and output.
class WindowsProgram {
 public:
  // Starts `program` (UTF-8 path) with `arguments` in `directory`;
  // `environment` entries NAME=VALUE are added, NAME alone removes NAME.
  // Standard input is the file `input` (UTF-8 path), or the null device.
  // `flags` are CreateProcessW's creation flags beyond the environment's.
  // Without `standard_output` the program starts with none.
  WindowsProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& directory,
                 const std::vector<std::string>& environment = {}, const std::string& input = {}, DWORD flags = 0,
                 bool standard_output = true) {
    std::wstring command = QuoteArgument(Widen(program));
    for (const std::string& a : arguments) command += L" " + QuoteArgument(Widen(a));
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    for (HANDLE* handle : {&out_, &err_}) {
      wchar_t name[MAX_PATH + 1];
      ::GetTempFileNameW(temp, L"bvt", 0, name);
      *handle =
          ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }
    in_ = ::CreateFileW(input.empty() ? L"NUL" : Widen(input).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_;
    startup.hStdOutput = standard_output ? out_ : nullptr;
    startup.hStdError = err_;
    std::wstring block = EnvironmentBlock(environment);
    PROCESS_INFORMATION info{};
    const std::wstring dir = Widen(directory);
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | flags,
                          block.data(), dir.c_str(), &startup, &info)) {
      return;
    }
    ::CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
  }
  ~WindowsProgram() {
    if (process_ != nullptr) {
      ::TerminateProcess(process_, 1);
      ::CloseHandle(process_);
    }
    for (HANDLE handle : {in_, out_, err_}) {
      if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
  }
  WindowsProgram(const WindowsProgram&) = delete;
  WindowsProgram& operator=(const WindowsProgram&) = delete;

  bool Started() const { return process_ != nullptr; }
  DWORD Id() const { return id_; }

  // Blocks without a time limit. The handle is cleared afterwards, so a second call returns a
  // default result and the destructor has no process left to end.
  WindowsProgramResult Wait() {
    WindowsProgramResult result;
    if (process_ == nullptr) return result;
    ::WaitForSingleObject(process_, INFINITE);
    ::GetExitCodeProcess(process_, &result.exit_status);
    ::CloseHandle(process_);
    process_ = nullptr;
    result.out = ReadAll(out_);
    result.err = ReadAll(err_);
    return result;
  }

 private:
  // The inherited handle shares its file position with the child, which leaves it after the last
  // byte written; reading has to start with a rewind.
  static std::string ReadAll(HANDLE handle) {
    ::SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
  }

  // This process's environment with the changes, as CreateProcessW takes it.
  static std::wstring EnvironmentBlock(const std::vector<std::string>& changes) {
    std::vector<std::wstring> entries;
    wchar_t* own = ::GetEnvironmentStringsW();
    // The block is a run of zero-terminated strings closed by an empty one, so each step skips a
    // string and its terminator.
    for (const wchar_t* at = own; *at != L'\0'; at += std::wcslen(at) + 1) entries.emplace_back(at);
    ::FreeEnvironmentStringsW(own);
    for (const std::string& change : changes) {
      const std::wstring wide = Widen(change);
      // The "=" is part of the compared prefix, so changing PATH leaves PATHEXT alone. Case is
      // ignored, as Windows does for variable names.
      const std::wstring name = wide.substr(0, wide.find(L'=')) + L"=";
      std::erase_if(entries,
                    [&name](const std::wstring& e) { return _wcsnicmp(e.c_str(), name.c_str(), name.size()) == 0; });
      // The old entry is gone by now in both cases; a change without "=" therefore ends as a
      // removal.
      if (wide.find(L'=') != std::wstring::npos) entries.push_back(wide);
    }
    std::wstring block;
    for (const std::wstring& e : entries) block += e + L'\0';
    return block + L'\0';
  }

  HANDLE process_ = nullptr;
  DWORD id_ = 0;
  HANDLE in_ = INVALID_HANDLE_VALUE;
  HANDLE out_ = INVALID_HANDLE_VALUE;
  HANDLE err_ = INVALID_HANDLE_VALUE;
};

inline WindowsProgramResult RunWindowsProgram(const std::string& program, const std::vector<std::string>& arguments,
                                              const std::string& directory,
                                              const std::vector<std::string>& environment = {},
                                              const std::string& input = {}) {
  WindowsProgram started(program, arguments, directory, environment, input);
  return started.Wait();
}

}  // namespace brevox::detail::test
