// Windows only: UTF-8 text, as the program holds it, and UTF-16, as
// Windows takes it; paths in the form the file calls need.
#pragma once

#include <string>
#include <string_view>

namespace brevox::detail {

// UTF-8 to UTF-16; a byte that is not UTF-8 becomes U+FFFD.
std::wstring Widen(std::string_view text);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view text);

// `path` for a file call: UTF-16, and a path too long for the classic
// limit made absolute with the \\?\ prefix, so that long paths work
// whatever the system's long-path setting.
std::wstring WidePath(const std::string& path);

}  // namespace brevox::detail
