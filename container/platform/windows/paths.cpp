#include "container/platform/paths.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "container/platform/windows/wide_text.h"

namespace brevox::detail {
namespace {

// Where the last component starts: after the last separator, or after the
// drive of "C:name".
std::size_t NameStart(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  if (separator != std::string::npos) return separator + 1;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return 2;
  return 0;
}

// CON, PRN, AUX, NUL, COM1..9, LPT1..9 (also with digits ¹²³), with or
// without an extension: such a name opens the device, not a file.
bool IsDeviceName(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::toupper(c); });
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(kPlain.begin(), kPlain.end(), base) != kPlain.end()) return true;
  if (base.size() < 4 || (!base.starts_with("COM") && !base.starts_with("LPT"))) return false;
  const std::string_view digit = std::string_view(base).substr(3);
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
         digit == "\xC2\xB3";
}

}  // namespace

std::string BaseName(const std::string& path) { return path.substr(NameStart(path)); }

std::string DirectoryPrefix(const std::string& path) { return path.substr(0, NameStart(path)); }

bool IsUsableFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  // Windows drops a trailing dot or space: "a." would write "a".
  if (name.back() == '.' || name.back() == ' ') return false;
  return !IsDeviceName(name);
}

bool NamesDescriptor(const std::string&, Descriptor) { return false; }

std::string ProgramPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return Narrow(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string CurrentDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return Narrow(buffer);
    }
    buffer.resize(length);
  }
}

bool ChangeDirectory(const std::string& path) { return ::SetCurrentDirectoryW(Widen(path).c_str()) != 0; }

std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = Widen(path);
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return path;
    if (length < buffer.size()) {
      buffer.resize(length);
      return Narrow(buffer);
    }
    buffer.resize(length);
  }
}

}  // namespace brevox::detail
