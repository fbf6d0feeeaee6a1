#include "container/text_policy.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "container/errors.h"
#include "container/platform/code_page.h"
#include "container/platform/environment.h"

namespace brevox::detail {
namespace {

// Length of the UTF-8 sequence starting at `at`, 0 when the bytes there are
// not one; `code` receives its character.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t at, char32_t& code) {
  const auto byte = [&s](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length;
  char32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    least = 0x80;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    least = 0x800;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    least = 0x10000;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (s.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

bool IsAscii(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<std::uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

bool IsUtf8(std::string_view bytes) {
  char32_t code;
  for (std::size_t at = 0, length; at < bytes.size(); at += length) {
    if ((length = Utf8SequenceAt(bytes, at, code)) == 0) return false;
  }
  return true;
}

std::string EscapeControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](std::string_view bytes) {
    for (const char c : bytes) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
      out += hex;
    }
  };
  char32_t code;
  for (std::size_t at = 0, length; at < text.size(); at += length) {
    length = Utf8SequenceAt(text, at, code);
    if (length == 0) {
      length = 1;
      escape(text.substr(at, 1));
    } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      escape(text.substr(at, length));
    } else {
      out.append(text.substr(at, length));
    }
  }
  return out;
}

TextPolicy::TextPolicy() : code_page_(DefaultCodePage()) {}

TextPolicy::TextPolicy(const std::string& code_page) : code_page_(code_page) {
  if (auto why = CodePageUnavailable(code_page)) throw Error(*why, BREVOX_E_BAD_CODE_PAGE);
  std::string ascii;
  for (char c = 1; c < 0x7F; ++c) ascii.push_back(c);
  if (FromCodePage(code_page, ascii) != ascii || ToCodePage(code_page, ascii) != ascii) {
    throw Error("Code page '" + code_page + "' does not keep ASCII as it is; choose an 8-bit code page such as CP1252",
                BREVOX_E_BAD_CODE_PAGE);
  }
}

TextPolicy TextPolicy::FromEnvironment() {
  const std::optional<std::string> name = EnvironmentVariable(kCodePageVariable);
  if (!name || name->empty()) return TextPolicy();
  try {
    return TextPolicy(*name);
  } catch (const Error& e) {
    throw Error(std::string(kCodePageVariable) + ": " + e.what(), e.Code());
  }
}

std::string TextPolicy::ToText(std::string_view bytes) const {
  if (IsAscii(bytes) || IsUtf8(bytes)) return std::string(bytes);
  if (auto text = FromCodePage(code_page_, bytes)) return *std::move(text);
  return std::string(bytes);
}

TextPolicy::StoredName TextPolicy::NameToStore(std::string_view name) const {
  if (IsAscii(name)) return {std::string(name), NameForm::kCodePage};
  if (!IsUtf8(name)) return {std::string(name), NameForm::kAsGiven};
  if (auto bytes = ToCodePage(code_page_, name); bytes && ToText(*bytes) == name) {
    return {*std::move(bytes), NameForm::kCodePage};
  }
  return {std::string(name), NameForm::kUtf8};
}

std::optional<std::string> TextPolicy::ScramblingKey(std::string_view password) const {
  if (IsAscii(password) || !IsUtf8(password)) return std::string(password);
  return ToCodePage(code_page_, password);
}

std::vector<std::string> TextPolicy::ReadingKeys(std::string_view password) const {
  std::vector<std::string> keys;
  if (password.empty()) return keys;
  std::optional<std::string> key = ScramblingKey(password);
  if (key) keys.push_back(*key);
  if (key != password) keys.emplace_back(password);
  return keys;
}

std::string TextPolicy::NoByteText(std::string_view password) const {
  char32_t code;
  for (std::size_t at = 0, length; at < password.size(); at += length) {
    length = Utf8SequenceAt(password, at, code);
    if (length == 0) break;
    const std::string_view character = password.substr(at, length);
    if (!ToCodePage(code_page_, character)) {
      return "the password holds '" + EscapeControlCharacters(character) + "', which has no byte in code page " +
             code_page_;
    }
  }
  return "the password cannot be written in code page " + code_page_;
}

const TextPolicy& ProcessTextPolicy() {
  static const TextPolicy policy = TextPolicy::FromEnvironment();
  return policy;
}

}  // namespace brevox::detail
