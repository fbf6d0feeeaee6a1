// Names and passwords between UTF-8 and the code page, key-file lines, and
// the reader's second try of a scrambled file's first block.
#include "container/text_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "container/bvx_reader.h"
#include "container/bvx_writer.h"
#include "container/errors.h"
#include "container/key_file.h"
#include "container/platform/code_page.h"
#include "tests/support/bvx_file.h"
#include "tests/support/test_data.h"

namespace brevox::detail {
namespace {

using test::Bytes;

TEST(TextPolicyTest, StoredBytesReadAsUtf8OnlyWhenThatIsWhatTheyAre) {
  struct Case {
    const char* label;
    const char* code_page;
    std::string stored;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"ASCII", "WINDOWS-1252", "plain.txt", "plain.txt"},
      {"Windows-1252 e acute", "WINDOWS-1252", "R\xE9sum\xE9.doc", "R\xC3\xA9sum\xC3\xA9.doc"},
      {"Windows-1252 euro sign", "WINDOWS-1252", "\x80", "\xE2\x82\xAC"},
      {"Windows-1252 sharp s", "WINDOWS-1252",
       "Stra\xDF"
       "e",
       "Stra\xC3\x9F"
       "e"},
      {"UTF-8 from an earlier version", "WINDOWS-1252", "R\xC3\xA9sum\xC3\xA9.doc", "R\xC3\xA9sum\xC3\xA9.doc"},
      {"UTF-8 Chinese", "WINDOWS-1252", "\xE4\xB8\xAD.txt", "\xE4\xB8\xAD.txt"},
      {"CP1251 Cyrillic", "CP1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"the same bytes in Windows-1252", "WINDOWS-1252", "\xCF\xF0\xE8\xE2\xE5\xF2",
       "\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2"},
      {"overlong UTF-8 is not UTF-8", "WINDOWS-1252", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
#ifdef _WIN32
      // Windows' own table gives the byte the control character U+0081, and
      // a file of that name is what Windows made of it.
      {"a byte Windows-1252 leaves undefined", "WINDOWS-1252",
       "a\x81"
       "b",
       "a\xC2\x81"
       "b"},
#else
      {"a byte Windows-1252 leaves undefined stays", "WINDOWS-1252",
       "a\x81"
       "b",
       "a\x81"
       "b"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(TextPolicy(c.code_page).ToText(c.stored), c.text);
  }
}

TEST(TextPolicyTest, NamesAreStoredInTheCodePageWhenTheyReadBackTheSame) {
  using Form = TextPolicy::NameForm;
  struct Case {
    const char* label;
    const char* code_page;
    std::string name;
    std::string stored;
    Form form;
  };
  const std::vector<Case> cases = {
      {"ASCII", "WINDOWS-1252", "a.txt", "a.txt", Form::kCodePage},
      {"e acute", "WINDOWS-1252", "R\xC3\xA9sum\xC3\xA9.doc", "R\xE9sum\xE9.doc", Form::kCodePage},
      {"euro sign", "WINDOWS-1252", "5\xE2\x82\xAC", "5\x80", Form::kCodePage},
      {"Cyrillic in CP1251", "CP1251", "\xD0\x9F\xD1\x80\xD0\xB8", "\xCF\xF0\xE8", Form::kCodePage},
      {"Cyrillic has no Windows-1252 form", "WINDOWS-1252", "\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\x9F\xD1\x80\xD0\xB8",
       Form::kUtf8},
      {"Chinese", "WINDOWS-1252", "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87", Form::kUtf8},
      // U+00C3 U+00A9 in Windows-1252 are C3 A9, which would read back as
      // UTF-8 e acute: stored in UTF-8 instead.
      {"code-page bytes that read as UTF-8", "WINDOWS-1252", "\xC3\x83\xC2\xA9", "\xC3\x83\xC2\xA9", Form::kUtf8},
      {"not UTF-8 at all", "WINDOWS-1252", "caf\xE9", "caf\xE9", Form::kAsGiven},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const TextPolicy text(c.code_page);
    const TextPolicy::StoredName stored = text.NameToStore(c.name);
    EXPECT_EQ(stored.bytes, c.stored);
    EXPECT_EQ(stored.form, c.form);
    if (c.form != Form::kAsGiven) {
      EXPECT_EQ(text.ToText(stored.bytes), c.name) << "reads back as the same name";
    }
  }
}

TEST(TextPolicyTest, PasswordKeysInTheCodePageThenInUtf8) {
  struct Case {
    const char* label;
    const char* code_page;
    std::string password;
    std::optional<std::string> key;
    std::vector<std::string> reading_keys;
  };
  const std::vector<Case> cases = {
      {"empty", "WINDOWS-1252", "", "", {}},
      {"ASCII", "WINDOWS-1252", "secret", "secret", {"secret"}},
      {"e acute and euro sign",
       "WINDOWS-1252",
       "cl\xC3\xA9\xE2\x82\xAC",
       "cl\xE9\x80",
       {"cl\xE9\x80", "cl\xC3\xA9\xE2\x82\xAC"}},
      {"Cyrillic in CP1251", "CP1251", "\xD0\xBF\xD0\xB0", "\xEF\xE0", {"\xEF\xE0", "\xD0\xBF\xD0\xB0"}},
      {"Chinese: no key, only its UTF-8 bytes to read with",
       "WINDOWS-1252",
       "\xE5\xAF\x86",
       std::nullopt,
       {"\xE5\xAF\x86"}},
      {"bytes that are not UTF-8 are the key", "WINDOWS-1252", "cl\xE9\x80", "cl\xE9\x80", {"cl\xE9\x80"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const TextPolicy text(c.code_page);
    EXPECT_EQ(text.ScramblingKey(c.password), c.key);
    EXPECT_EQ(text.ReadingKeys(c.password), c.reading_keys);
  }
  EXPECT_EQ(TextPolicy().NoByteText("ab\xE5\xAF\x86"
                                    "c"),
            "the password holds '\xE5\xAF\x86', which has no byte in code page " + DefaultCodePage());
}

TEST(TextPolicyTest, CodePagesMustExistAndKeepAscii) {
  EXPECT_EQ(TextPolicy().CodePage(), DefaultCodePage());
#ifdef _WIN32
  EXPECT_TRUE(DefaultCodePage().starts_with("CP")) << "the system's ANSI code page";
#else
  EXPECT_EQ(DefaultCodePage(), "WINDOWS-1252") << "that of most machines the files come from";
#endif
  EXPECT_EQ(TextPolicy("CP1251").CodePage(), "CP1251");
  for (const char* name : {"NO-SUCH-CODE-PAGE", "UTF-16", "EBCDIC-US", ""}) {
    EXPECT_THROW(TextPolicy{name}, Error) << name;
  }
}

TEST(TextPolicyTest, Utf8IsCheckedStrictly) {
  struct Case {
    std::string bytes;
    bool utf8;
  };
  for (const Case& c : {Case{"", true}, Case{"abc", true}, Case{"\xC3\xA9", true}, Case{"\xF0\x9F\x98\x80", true},
                        Case{"\xC3", false}, Case{"\xE9", false}, Case{"\xC1\xBF", false}, Case{"\xE0\x80\xAF", false},
                        Case{"\xED\xA0\x80", false}, Case{"\xF4\x90\x80\x80", false}, Case{"\xC3\xA9\x80", false}}) {
    EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << EscapeControlCharacters(c.bytes);
  }
}

TEST(TextPolicyTest, ControlCharactersAreEscapedForTerminals) {
  struct Case {
    std::string text;
    std::string shown;
  };
  for (const Case& c :
       {Case{"plain.txt", "plain.txt"}, Case{"R\xC3\xA9sum\xC3\xA9", "R\xC3\xA9sum\xC3\xA9"},
        Case{"a\x1B[2Jb", "a\\x1B[2Jb"}, Case{"tab\there\n", "tab\\x09here\\x0A"}, Case{"del\x7F", "del\\x7F"},
        Case{"c1 \xC2\x9B", "c1 \\xC2\\x9B"}, Case{"latin-1 \xE9", "latin-1 \\xE9"}}) {
    EXPECT_EQ(EscapeControlCharacters(c.text), c.shown);
  }
}

TEST(KeyFileTest, FirstLineEndsAtCrLfOrByte26) {
  struct Case {
    const char* label;
    std::string content;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"LF", "secret\nnext", "secret"},
      {"CR LF", "secret\r\nnext", "secret"},
      {"CR", "secret\rnext", "secret"},
      {"byte 26", std::string("secret\x1Anext"), "secret"},
      {"no line end", "secret", "secret"},
      {"empty file", "", ""},
      {"empty first line", "\nsecret", ""},
      {"code-page bytes", "cl\xE9\x80\r\n", "cl\xE9\x80"},
      {"longer than one read", std::string(10000, 'k') + "\nnext", std::string(10000, 'k')},
      {"line end right after one read", std::string(4096, 'k') + "\n", std::string(4096, 'k')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Bytes bytes = test::ToBytes(c.content);
    MemorySource source(bytes);
    EXPECT_EQ(ReadKeyLine(source), c.line);
  }
  EXPECT_EQ(ReadKeyFile("/nonexistent/readme.txt"), std::nullopt);
  EXPECT_THROW(ReadKeyFile("/"), FileError) << "a folder opens, but cannot be read";
}

// A file of three blocks and a content check, scrambled with `key` by the
// format's rule.
Bytes ScrambledFile(const Bytes& original, const std::string& key) {
  MemorySource source(original);
  MemorySink sink;
  WriteBvx(source, sink, {0, static_cast<std::uint32_t>(original.size()), kEarliestDosDateTime, "f"}, "",
           ContentCheck::kAppend);
  test::BvxFile file = test::BvxFile::Parse(sink.Bytes());
  file.ScrambleWith(key);
  return file.Serialize();
}

TEST(BvxReaderKeysTest, FirstBlockIsTriedWithEachKeyAndTheOneThatPassesReadsTheRest) {
  const Bytes original = test::RandomText(3 * 8703 - 100, "abcdefghij ", 5);
  const Bytes bvx = ScrambledFile(original, "right key");
  struct Case {
    const char* label;
    std::vector<std::string> keys;
    bool opens;
    std::size_t key_index;
  };
  const std::vector<Case> cases = {
      {"the only key", {"right key"}, true, 0},
      {"right key first", {"right key", "wrong key"}, true, 0},
      {"right key second", {"wrong key", "right key"}, true, 1},
      {"no right key", {"wrong key", "other key"}, false, 0},
  };
  const auto open = [](BvxReader& reader) {
    EXPECT_TRUE(reader.ReadMagic());
    reader.ReadHeaderFields(reader.ReadFlags());
    reader.ReadCheckValue();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemorySource source(bvx);
    BvxReader reader(source, "f.bvx");
    open(reader);
    Bytes out;
    BvxReader::Next next;
    while ((next = reader.ReadBlock(c.keys)) == BvxReader::Next::kBlock) {
      out.insert(out.end(), reader.BlockBytes().begin(), reader.BlockBytes().end());
    }
    if (!c.opens) {
      EXPECT_EQ(next, BvxReader::Next::kChecksumMismatch);
      EXPECT_TRUE(out.empty());
      continue;
    }
    EXPECT_EQ(next, BvxReader::Next::kEnd);
    EXPECT_TRUE(out == original) << "every block unscrambled with the key the first one passed with";
    EXPECT_TRUE(reader.HasContentCheck()) << "and the content check too";
    EXPECT_EQ(reader.KeyIndex(), c.key_index);
  }
  MemorySource source(bvx);
  BvxReader reader(source, "f.bvx");
  open(reader);
  EXPECT_THROW(reader.ReadBlock({}), std::invalid_argument) << "a scrambled file needs a key to try";

  // Salvaging tries the keys the same way, and goes on with the first when
  // none passes.
  for (const bool right_key_given : {true, false}) {
    SCOPED_TRACE(right_key_given ? "salvaging, right key second" : "salvaging, no right key");
    MemorySource salvaged_source(bvx);
    BvxReader salvaging(salvaged_source, "f.bvx");
    salvaging.Salvage();
    open(salvaging);
    const std::vector<std::string> keys = {"wrong key", right_key_given ? "right key" : "other key"};
    Bytes out;
    while (salvaging.ReadBlock(keys) == BvxReader::Next::kBlock) {
      out.insert(out.end(), salvaging.BlockBytes().begin(), salvaging.BlockBytes().end());
    }
    EXPECT_EQ(salvaging.FirstDamage().has_value(), !right_key_given);
    EXPECT_EQ(out == original, right_key_given);
  }
}

}  // namespace
}  // namespace brevox::detail
