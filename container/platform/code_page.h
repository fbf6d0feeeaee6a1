// Conversions between UTF-8 text and the 8-bit code pages .bvx files store
// names and passwords in: through iconv on POSIX, through the system's own
// tables on Windows. A conversion is exact or does not happen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevox::detail {

// The code page used when nothing names one: WINDOWS-1252 on POSIX (that of
// most machines the files come from), the system's ANSI code page on
// Windows ("CP1251" on a Russian system, say).
std::string DefaultCodePage();

// Why `code_page` cannot be used here ("Unknown code page 'X': ..."), or
// nothing when it can. Names are iconv's (CP1251, WINDOWS-1250, ISO-8859-2,
// CP932, ...); Windows takes the same names and plain numbers.
std::optional<std::string> CodePageUnavailable(const std::string& code_page);

// `bytes` in the code page as UTF-8; nothing when a byte sequence has no
// character there.
std::optional<std::string> FromCodePage(const std::string& code_page, std::string_view bytes);

// UTF-8 `text` as bytes of the code page; nothing when a character has no
// byte sequence there (no near replacement is ever taken).
std::optional<std::string> ToCodePage(const std::string& code_page, std::string_view text);

}  // namespace brevox::detail
