#include "container/platform/code_page.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

namespace brevox::detail {
namespace {

// Names iconv knows that are not "CP" or "WINDOWS-" with the number.
constexpr std::array<std::pair<std::string_view, UINT>, 30> kNamed = {{
    {"ASCII", 20127},      {"US-ASCII", 20127},   {"LATIN1", 28591},      {"ISO-8859-1", 28591},  {"ISO-8859-2", 28592},
    {"ISO-8859-3", 28593}, {"ISO-8859-4", 28594}, {"ISO-8859-5", 28595},  {"ISO-8859-6", 28596},  {"ISO-8859-7", 28597},
    {"ISO-8859-8", 28598}, {"ISO-8859-9", 28599}, {"ISO-8859-13", 28603}, {"ISO-8859-15", 28605}, {"KOI8-R", 20866},
    {"KOI8-U", 21866},     {"SHIFT_JIS", 932},    {"SJIS", 932},          {"GBK", 936},           {"GB2312", 936},
    {"BIG5", 950},         {"EUC-KR", 51949},     {"EUC-JP", 20932},      {"UTF-8", CP_UTF8},     {"UTF8", CP_UTF8},
    {"MACINTOSH", 10000},  {"MAC", 10000},        {"IBM437", 437},        {"IBM850", 850},        {"IBM866", 866},
}};

// The code page number `name` stands for: "CP1251", "WINDOWS-1251", "1251",
// or one of the names above (any case); 0 when none.
UINT Number(const std::string& name) {
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  for (const auto& [known, number] : kNamed) {
    if (upper == known) return number;
  }
  std::string_view digits = upper;
  for (const std::string_view prefix : {"WINDOWS-", "CP", "IBM", "MS"}) {
    if (digits.starts_with(prefix)) {
      digits.remove_prefix(prefix.size());
      break;
    }
  }
  UINT number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return 0;
  return number;
}

UINT Usable(const std::string& name) {
  const UINT number = Number(name);
  return number != 0 && ::IsValidCodePage(number) ? number : 0;
}

std::optional<std::wstring> Decode(UINT code_page, std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = static_cast<int>(bytes.size());
  DWORD flags = MB_ERR_INVALID_CHARS;
  int length = ::MultiByteToWideChar(code_page, flags, bytes.data(), size, nullptr, 0);
  if (length == 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;  // a code page that takes no flags
    length = ::MultiByteToWideChar(code_page, flags, bytes.data(), size, nullptr, 0);
  }
  if (length == 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(code_page, flags, bytes.data(), size, wide.data(), length);
  return wide;
}

std::optional<std::string> Encode(UINT code_page, std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  // Some code pages take no flags at all; the round trip below then says
  // whether a near character stood in.
  DWORD flags = code_page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  int length = ::WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length == 0 && ::GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    length = ::WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  }
  if (length == 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(code_page, flags, text.data(), size, bytes.data(), length, nullptr, nullptr);
  // No byte for a character gives the default character ('?'): the bytes
  // then read back as other text.
  const std::optional<std::wstring> back = Decode(code_page, bytes);
  if (!back || std::wstring_view(*back) != text) return std::nullopt;
  return bytes;
}

std::optional<std::wstring> FromUtf8(std::string_view text) { return Decode(CP_UTF8, text); }

std::optional<std::string> ToUtf8(const std::wstring& text) { return Encode(CP_UTF8, text); }

}  // namespace

std::string DefaultCodePage() { return "CP" + std::to_string(::GetACP()); }

std::optional<std::string> CodePageUnavailable(const std::string& code_page) {
  if (Usable(code_page) != 0) return std::nullopt;
  return "Unknown code page '" + code_page + "': Windows has no conversion for it";
}

std::optional<std::string> FromCodePage(const std::string& code_page, std::string_view bytes) {
  const UINT number = Usable(code_page);
  if (number == 0) return std::nullopt;  // 0 would be the system's own (CP_ACP)
  const std::optional<std::wstring> text = Decode(number, bytes);
  if (!text) return std::nullopt;
  return ToUtf8(*text);
}

std::optional<std::string> ToCodePage(const std::string& code_page, std::string_view text) {
  const UINT number = Usable(code_page);
  const std::optional<std::wstring> wide = FromUtf8(text);
  if (number == 0 || !wide) return std::nullopt;
  return Encode(number, *wide);
}

}  // namespace brevox::detail
