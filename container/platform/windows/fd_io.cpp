#include "container/platform/fd_io.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <random>

#include "container/errors.h"
#include "container/platform/system_error.h"
#include "container/platform/windows/handles.h"
#include "container/platform/windows/wide_text.h"

namespace brevox::detail {
namespace {

// The most one ReadFile or WriteFile call moves (its count is 32 bits).
constexpr std::size_t kLargestCall = std::size_t{1} << 30;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void PrepareStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (HandleOf(fd) == INVALID_HANDLE_VALUE) {
      // A program started without this stream (a window program has none):
      // the null device takes its number, so nothing else does, opened the
      // other way round, so that using the stream still fails.
      const HANDLE null = ::CreateFileW(L"NUL", fd == 0 ? GENERIC_WRITE : GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      const int opened = null == INVALID_HANDLE_VALUE ? -1 : ::_open_osfhandle(reinterpret_cast<intptr_t>(null), 0);
      if (opened >= 0 && opened != fd) {
        ::_dup2(opened, fd);
        ::_close(opened);
      }
    }
    // Bytes pass unchanged: no line ends added, no end at byte 26.
    ::_setmode(fd, _O_BINARY);
  }
}

std::size_t ReadOnce(Descriptor fd, void* buffer, std::size_t count, const std::string& name) {
  DWORD got = 0;
  if (::ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(std::min(count, kLargestCall)), &got, nullptr)) return got;
  const DWORD err = ::GetLastError();
  // The writer of a pipe closed its end: the end of the input.
  if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;
  throw SystemFileError("Cannot read", name, static_cast<int>(err));
}

void WriteAll(Descriptor fd, const std::uint8_t* data, std::size_t count, const std::string& name) {
  const HANDLE handle = HandleOf(fd);
  while (count > 0) {
    DWORD written = 0;
    if (!::WriteFile(handle, data, static_cast<DWORD>(std::min(count, kLargestCall)), &written, nullptr)) {
      throw SystemFileError("Cannot write", name, static_cast<int>(::GetLastError()));
    }
    data += written;
    count -= written;
  }
}

std::uint64_t SkipInFile(Descriptor fd, std::uint64_t count, const std::string& name) {
  const HANDLE handle = HandleOf(fd);
  LARGE_INTEGER here{};
  LARGE_INTEGER size{};
  if (!::SetFilePointerEx(handle, LARGE_INTEGER{}, &here, FILE_CURRENT) || !::GetFileSizeEx(handle, &size)) {
    throw SystemFileError("Cannot read", name, static_cast<int>(::GetLastError()));
  }
  const std::uint64_t left =
      size.QuadPart > here.QuadPart ? static_cast<std::uint64_t>(size.QuadPart - here.QuadPart) : 0;
  LARGE_INTEGER step{};
  step.QuadPart = static_cast<LONGLONG>(std::min(count, left));
  if (!::SetFilePointerEx(handle, step, nullptr, FILE_CURRENT)) {
    throw SystemFileError("Cannot read", name, static_cast<int>(::GetLastError()));
  }
  return static_cast<std::uint64_t>(step.QuadPart);
}

bool IsTerminal(Descriptor fd) { return IsConsole(HandleOf(fd)); }

bool IsTerminalDevice(const std::string& path) {
  const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool console = IsConsole(handle);
  ::CloseHandle(handle);
  return console;
}

Descriptor OpenForWritingInto(const std::string& path) {
  const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw SystemFileError("Cannot open", path, static_cast<int>(::GetLastError()));
  }
  return AdoptHandle(handle, false, path);
}

void CloseDescriptor(Descriptor fd) { ::_close(fd); }

void SyncToDevice(Descriptor fd, const std::string& name) {
  if (!::FlushFileBuffers(HandleOf(fd))) {
    throw SystemFileError("Cannot write", name, static_cast<int>(::GetLastError()));
  }
}

std::uint64_t BytesLeftInFile(Descriptor fd) {
  const HANDLE handle = HandleOf(fd);
  LARGE_INTEGER here{};
  LARGE_INTEGER size{};
  if (!::SetFilePointerEx(handle, LARGE_INTEGER{}, &here, FILE_CURRENT) || !::GetFileSizeEx(handle, &size)) return 0;
  return size.QuadPart > here.QuadPart ? static_cast<std::uint64_t>(size.QuadPart - here.QuadPart) : 0;
}

Descriptor CreateAnonymousTemporaryFile() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  const std::wstring dir = length > 0 && length <= MAX_PATH ? std::wstring(folder, length) : L".\\";
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0;; ++attempt) {
    const std::wstring path = dir + L"bvx-input-" + std::to_wstring(rng()) + L".tmp";
    // Gone when closed, whatever ends the program.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return AdoptHandle(handle, false, Narrow(path));
    const DWORD err = ::GetLastError();
    if (err != ERROR_FILE_EXISTS || attempt > 100) {
      throw SystemFileError("Cannot create", Narrow(path), static_cast<int>(err));
    }
  }
}

void Rewind(Descriptor fd, const std::string& name) {
  if (!::SetFilePointerEx(HandleOf(fd), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
    throw SystemFileError("Cannot read", name, static_cast<int>(::GetLastError()));
  }
}

}  // namespace brevox::detail
