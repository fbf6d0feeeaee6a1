#include "container/text_policy.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "container/errors.h"

namespace brevox {
namespace {

constexpr char kUtf8[] = "UTF-8";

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

class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (Open()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Open() const { return cd_ != reinterpret_cast<iconv_t>(std::intptr_t{-1}); }

  // The whole input converted; nothing when a byte sequence has no
  // character, or a character no byte sequence, on the other side.
  std::optional<std::string> Convert(std::string_view in) {
    std::string out(in.size() * 2 + 16, '\0');
    char* in_at = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    std::size_t done = 0;
    for (bool flushing = false;;) {
      char* out_at = out.data() + done;
      std::size_t out_left = out.size() - done;
      const std::size_t result = flushing ? ::iconv(cd_, nullptr, nullptr, &out_at, &out_left)
                                          : ::iconv(cd_, &in_at, &in_left, &out_at, &out_left);
      done = out.size() - out_left;
      if (result == static_cast<std::size_t>(-1)) {
        if (errno != E2BIG) return std::nullopt;
        out.resize(out.size() * 2);
        continue;
      }
      // A count above 0 is of characters replaced by a near one: not exact.
      if (result != 0) return std::nullopt;
      if (flushing) break;
      flushing = true;
    }
    out.resize(done);
    return out;
  }

 private:
  iconv_t cd_;
};

// Converts with a fresh descriptor, so that threads never share one.
std::optional<std::string> Convert(const std::string& to, const std::string& from, std::string_view in) {
  Converter converter(to, from);
  if (!converter.Open()) throw Error("Code page " + (to == kUtf8 ? from : to) + " is not available in iconv");
  return converter.Convert(in);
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

TextPolicy::TextPolicy() : code_page_(kDefaultCodePage) {}

TextPolicy::TextPolicy(const std::string& code_page) : code_page_(code_page) {
  Converter to_text(kUtf8, code_page);
  Converter from_text(code_page, kUtf8);
  if (code_page.empty() || !to_text.Open() || !from_text.Open()) {
    throw Error("Unknown code page '" + code_page + "': iconv cannot convert it to UTF-8");
  }
  std::string ascii;
  for (char c = 1; c < 0x7F; ++c) ascii.push_back(c);
  if (to_text.Convert(ascii) != ascii || from_text.Convert(ascii) != ascii) {
    throw Error("Code page '" + code_page + "' does not keep ASCII as it is; choose an 8-bit code page such as CP1252");
  }
}

TextPolicy TextPolicy::FromEnvironment() {
  const char* name = std::getenv(kCodePageVariable);
  if (name == nullptr || *name == '\0') return TextPolicy();
  try {
    return TextPolicy(name);
  } catch (const Error& e) {
    throw Error(std::string(kCodePageVariable) + ": " + e.what());
  }
}

std::string TextPolicy::ToText(std::string_view bytes) const {
  if (IsAscii(bytes) || IsUtf8(bytes)) return std::string(bytes);
  if (auto text = Convert(kUtf8, code_page_, bytes)) return *std::move(text);
  return std::string(bytes);
}

TextPolicy::StoredName TextPolicy::NameToStore(std::string_view name) const {
  if (IsAscii(name)) return {std::string(name), NameForm::kCodePage};
  if (!IsUtf8(name)) return {std::string(name), NameForm::kAsGiven};
  if (auto bytes = Convert(code_page_, kUtf8, name); bytes && ToText(*bytes) == name) {
    return {*std::move(bytes), NameForm::kCodePage};
  }
  return {std::string(name), NameForm::kUtf8};
}

std::optional<std::string> TextPolicy::ScramblingKey(std::string_view password) const {
  if (IsAscii(password) || !IsUtf8(password)) return std::string(password);
  return Convert(code_page_, kUtf8, password);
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
    if (!Convert(code_page_, kUtf8, character)) {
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

}  // namespace brevox
