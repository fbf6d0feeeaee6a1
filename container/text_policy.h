// Names, passwords and the standard key between Linux text (UTF-8) and the
// .bvx format, which holds them as bytes of a legacy 8-bit code page: the
// Windows "ANSI" code page of the machines the format comes from.
// BREVOX_CODEPAGE (or bvx --codepage) names it; otherwise it is Windows-1252
// on Linux and the system's own ANSI code page on Windows (DefaultCodePage).
//
// - Reading stored bytes (a name in a .bvx file, a key file's line): bytes
//   that are valid UTF-8 and hold a character beyond ASCII are taken as
//   UTF-8 (files from earlier Linux versions and other UTF-8 writers); any
//   other bytes are read in the code page. Bytes the code page has no
//   character for either are kept as they are.
// - Writing a name: its bytes in the code page when the code page has a
//   byte for every character and those bytes read back as the same name;
//   otherwise its UTF-8 bytes, which read back by the rule above.
// - Passwords: text scrambles as its bytes in the code page. A password
//   that is not valid UTF-8 is taken to be code-page bytes already. Reading
//   also tries the UTF-8 bytes of a password beyond ASCII, the key earlier
//   versions scrambled with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevox::detail {

inline constexpr char kCodePageVariable[] = "BREVOX_CODEPAGE";

class TextPolicy {
 public:
  // The system's default (DefaultCodePage).
  TextPolicy();
  // `code_page` is an iconv name (CP1251, WINDOWS-1250, CP932, ...). Throws
  // Error when the system cannot convert between it and UTF-8, or when it
  // does not keep ASCII as it is (UTF-16, EBCDIC): names and keys rely on
  // that.
  explicit TextPolicy(const std::string& code_page);
  // The code page BREVOX_CODEPAGE names when it is set and not empty, else
  // the default. Throws Error (naming the variable) for an unusable one.
  static TextPolicy FromEnvironment();

  const std::string& CodePage() const { return code_page_; }

  // Stored bytes as UTF-8 text, by the reading rule above.
  std::string ToText(std::string_view bytes) const;

  enum class NameForm {
    kCodePage,  // the code page's bytes (ASCII names included)
    kUtf8,      // UTF-8: the code page has no byte for a character, or its
                // bytes would read back as another name
    kAsGiven,   // the name is not UTF-8: its bytes are stored unchanged
  };
  struct StoredName {
    std::string bytes;
    NameForm form;
  };
  // The name field for a file name as the file system gives it.
  StoredName NameToStore(std::string_view name) const;

  // The key a password scrambles with: its text in the code page. Nothing
  // when the code page has no byte for one of its characters.
  std::optional<std::string> ScramblingKey(std::string_view password) const;
  // The keys a scrambled file is read with, in order: the scrambling key
  // (when there is one), then, for text beyond ASCII, its UTF-8 bytes.
  // Empty for an empty password.
  std::vector<std::string> ReadingKeys(std::string_view password) const;
  // Why ScramblingKey has nothing: "the password holds '<c>', which has no
  // byte in code page <name>".
  std::string NoByteText(std::string_view password) const;

 private:
  std::string code_page_;
};

// The process's policy, from BREVOX_CODEPAGE on first use (see
// FromEnvironment; an unusable name throws on every call).
const TextPolicy& ProcessTextPolicy();

bool IsAscii(std::string_view bytes);
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(std::string_view bytes);

// Text fit for a terminal line: control characters (C0, DEL, C1) and bytes
// that are not UTF-8 become \xNN escapes; everything else stays.
std::string EscapeControlCharacters(std::string_view text);

}  // namespace brevox::detail
