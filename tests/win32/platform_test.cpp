// The Windows file layer on its own: names Windows cannot hold, code pages
// through the system's tables, local DOS date-times, long paths, and an
// output that never replaces what it was not allowed to.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "container/errors.h"
#include "container/platform/code_page.h"
#include "container/platform/files.h"
#include "container/platform/paths.h"
#include "container/text_policy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace brevox::detail {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

TEST(WindowsPlatformTest, FileNamesWindowsCannotHold) {
  struct Case {
    const char* name;
    bool usable;
  };
  for (const Case& c : {Case{"report.txt", true},  Case{"caf\xC3\xA9.txt", true},
                        Case{".bashrc", true},     Case{"a b", true},
                        Case{"CONSOLE.txt", true}, Case{"COM10", true},
                        Case{"nul", false},        Case{"NUL.txt", false},
                        Case{"con", false},        Case{"Aux.tar.gz", false},
                        Case{"com1", false},       Case{"LPT9.log", false},
                        Case{"a:b", false},        Case{"a\\b", false},
                        Case{"a/b", false},        Case{"what?", false},
                        Case{"*", false},          Case{"a<b>", false},
                        Case{"\"q\"", false},      Case{"pipe|", false},
                        Case{"tab\tname", false},  Case{"dot.", false},
                        Case{"space ", false},     Case{".", false},
                        Case{"..", false},         Case{"", false}}) {
    EXPECT_EQ(IsUsableFileName(c.name), c.usable) << c.name;
  }
}

TEST(WindowsPlatformTest, PathsSplitAtEitherSeparatorAndAfterADrive) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  for (const Case& c : {Case{"C:\\dir\\a.txt", "C:\\dir\\", "a.txt"}, Case{"dir/a.txt", "dir/", "a.txt"},
                        Case{"C:a.txt", "C:", "a.txt"}, Case{"a.txt", "", "a.txt"},
                        Case{"\\\\server\\share\\x", "\\\\server\\share\\", "x"}}) {
    EXPECT_EQ(DirectoryPrefix(c.path), c.folder) << c.path;
    EXPECT_EQ(BaseName(c.path), c.name) << c.path;
  }
}

TEST(WindowsPlatformTest, CodePagesThroughTheSystemsTables) {
  EXPECT_EQ(DefaultCodePage(), "CP" + std::to_string(::GetACP()));
  struct Case {
    const char* code_page;
    const char* text;  // UTF-8
    const char* bytes;
  };
  for (const Case& c :
       {Case{"CP1252", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"}, Case{"WINDOWS-1252", "\xC3\xBC", "\xFC"},
        Case{"CP1251", "\xD0\x9F\xD1\x80\xD0\xB8", "\xCF\xF0\xE8"}, Case{"1251", "\xD1\x8F", "\xFF"},
        Case{"cp932", "\xE6\x97\xA5", "\x93\xFA"}}) {
    SCOPED_TRACE(c.code_page);
    EXPECT_EQ(CodePageUnavailable(c.code_page), std::nullopt);
    EXPECT_EQ(ToCodePage(c.code_page, c.text), c.bytes);
    EXPECT_EQ(FromCodePage(c.code_page, c.bytes), c.text);
  }
  // No near character ever stands in for one the code page lacks.
  EXPECT_EQ(ToCodePage("CP1252", "\xE4\xB8\xAD"), std::nullopt);
  EXPECT_EQ(ToCodePage("CP1252", "\xC4\x80"), std::nullopt) << "A with macron is not A";
  EXPECT_NE(CodePageUnavailable("CP99999"), std::nullopt);
  EXPECT_THROW(TextPolicy("no-such-page"), Error);
  const TextPolicy cyrillic("CP1251");
  EXPECT_EQ(cyrillic.NameToStore("\xD0\x9F.txt").bytes, "\xCF.txt");
  EXPECT_EQ(cyrillic.ToText("\xCF.txt"), "\xD0\x9F.txt");
}

class WindowsFilesTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string Contents(const std::string& name) const {
    const Bytes bytes = dir_.Read(name);
    return std::string(bytes.begin(), bytes.end());
  }
  void Write(OutputFile& out, const std::string& text) { out.Write(text.data(), text.size()); }

  test::TempDir dir_;
};

// Taking the name never replaces a file that appeared after the decision:
// the output is refused and the file kept, whether the name was to be free
// or to replace another file.
TEST_F(WindowsFilesTest, AFileThatAppearsMeanwhileIsNeverReplaced) {
  {
    OutputFile out(Path("new.txt"));
    Write(out, "mine");
    dir_.Write("new.txt", "theirs");
    EXPECT_THROW(out.Commit(ReplaceRule::OnlyJudged(std::nullopt)), TargetTakenError);
  }
  EXPECT_EQ(Contents("new.txt"), "theirs");
  dir_.Write("old.txt", "old");
  const auto judged = IdentifyFile(Path("old.txt"));
  ASSERT_TRUE(judged);
  {
    OutputFile out(Path("old.txt"));
    Write(out, "mine");
    fs::remove(dir_.Path() / "old.txt");
    dir_.Write("old.txt", "a newer file in its place");
    EXPECT_THROW(out.Commit(ReplaceRule::OnlyJudged(judged)), TargetTakenError);
  }
  EXPECT_EQ(Contents("old.txt"), "a newer file in its place");
  {
    OutputFile out(Path("old.txt"));
    Write(out, "mine");
    out.Commit(ReplaceRule::OnlyJudged(IdentifyFile(Path("old.txt"))));
  }
  EXPECT_EQ(Contents("old.txt"), "mine") << "the file judged is replaced";
  EXPECT_TRUE(test::TemporaryFiles(dir_.Path()).empty());
}

TEST_F(WindowsFilesTest, AReadOnlyFileIsNotReplacedAndNothingIsLeft) {
  dir_.Write("ro.txt", "read-only");
  const std::wstring wide = (dir_.Path() / "ro.txt").wstring();
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  {
    OutputFile out(Path("ro.txt"));
    Write(out, "mine");
    EXPECT_THROW(out.Commit(ReplaceRule::OnlyJudged(IdentifyFile(Path("ro.txt")))), FileError);
  }
  EXPECT_EQ(Contents("ro.txt"), "read-only");
  EXPECT_TRUE(test::TemporaryFiles(dir_.Path()).empty());
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFilesTest, ASourceOpenForWritingElsewhereIsRefused) {
  dir_.Write("busy.txt", "being written");
  const std::wstring wide = (dir_.Path() / "busy.txt").wstring();
  const HANDLE writer = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_THROW(InputFile input(Path("busy.txt")), FileError);
  ::CloseHandle(writer);
  InputFile input(Path("busy.txt"));
  // While it is read, nobody may open it for writing.
  EXPECT_EQ(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(input.Info().size, 13u);
}

// Last-write times go through the system's local time as DOS date-times:
// what is set is what is read back, to the two seconds the format keeps.
TEST_F(WindowsFilesTest, DosDateTimesRoundTrip) {
  for (const DosDateTime time : {DosDateTime{0x5A8F6D2E}, kEarliestDosDateTime, DosDateTime{0x4C217800}}) {
    SCOPED_TRACE(time);
    {
      OutputFile out(Path("t.txt"));
      Write(out, "x");
      out.SetModified(time);
      out.Commit(ReplaceRule::OnlyJudged(IdentifyFile(Path("t.txt"))));
    }
    const auto info = FindFile(Path("t.txt"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->time, time);
  }
}

TEST_F(WindowsFilesTest, LongPathsWork) {
  std::string path = dir_.Path().string();
  while (path.size() < 400) {
    path += "\\" + std::string(60, 'd');
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + fs::path(path).wstring()).c_str(), nullptr) ||
                ::GetLastError() == ERROR_ALREADY_EXISTS);
  }
  const std::string file = path + "\\" + std::string(100, 'f') + ".txt";
  {
    OutputFile out(file);
    Write(out, "far down");
    out.Commit(ReplaceRule::OnlyJudged(std::nullopt));
  }
  const auto info = FindFile(file);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, std::string(100, 'f') + ".txt");
  {
    InputFile input(file);
    char text[16] = {};
    EXPECT_EQ(input.Read(text, sizeof text), 8u);
    EXPECT_EQ(std::string(text), "far down");
  }
  RemoveFile(file);
  EXPECT_FALSE(FindFile(file));
}

}  // namespace
}  // namespace brevox::detail
