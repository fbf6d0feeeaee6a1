// bvx.exe as a Windows user runs it: round trips, names in the code pages
// the files come from, and the safe writing against other programs (a file
// that appears while the output is written, a read-only target, a source
// another program is writing).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <brevox/brevox.h>

#include "tests/support/bvx_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"
#include "tests/support/windows_process.h"

namespace brevox::detail {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// A UTF-8 name as a path (std::filesystem takes a plain string in the ANSI
// code page on Windows).
fs::path Utf8Path(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

class BvxExeTest : public ::testing::Test {
 protected:
  test::WindowsProgramResult Bvx(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment = {}, const std::string& input = {}) {
    return test::RunWindowsProgram(BVX_PROGRAM, arguments, Dir(), environment, input);
  }
  std::string Dir() const { return dir_.Path().string(); }
  // The .brevox-*.tmp files left anywhere below the folder.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.Path())) {
      if (entry.path().filename().string().starts_with(".brevox-")) names.push_back(entry.path().string());
    }
    return names;
  }
  bool ReadOnly(const std::string& name, bool read_only) const {
    const std::wstring path = (dir_.Path() / name).wstring();
    return ::SetFileAttributesW(path.c_str(), read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != 0;
  }

  test::TempDir dir_;
};

TEST_F(BvxExeTest, EverySampleFileRoundTripsWithTheLibrarysBytes) {
  fs::create_directory(dir_.Path() / "back");
  for (const fs::path& sample : test::SampleFiles()) {
    const std::string name = sample.filename().string();
    SCOPED_TRACE(name);
    const Bytes data = test::ReadWholeFile(sample);
    const std::string path = dir_.Write(name, data);
    test::SetLocalMtime(path, 2011, 11, 11, 11, 11, 10);
    const auto r = Bvx({name});
    ASSERT_EQ(r.exit_status, 0u) << r.err;
    const Bytes packed = dir_.Read(name + ".bvx");
    EXPECT_EQ(packed, CompressMemory(data, name, test::MtimeOf(path)));
    fs::rename(dir_.Path() / (name + ".bvx"), dir_.Path() / "back" / (name + ".bvx"));
    const auto d = Bvx({"-d", "back\\" + name + ".bvx"});
    ASSERT_EQ(d.exit_status, 0u) << d.err;
    EXPECT_EQ(dir_.Read("back/" + name), data);
    EXPECT_EQ(test::MtimeOf(dir_ / ("back/" + name)), test::MtimeOf(path));
  }
  EXPECT_TRUE(Leftovers().empty());
}

// Standard streams carry bytes unchanged: no CR added before LF, no end of
// file at byte 26.
TEST_F(BvxExeTest, StandardStreamsAreBinary) {
  Bytes data = test::RandomBytes(50000, 256, 3);
  data.insert(data.end(), {'\n', '\r', '\n', 26, '\n'});
  dir_.Write("in.bin", data);
  const auto packed = Bvx({"-c", "in.bin"});
  ASSERT_EQ(packed.exit_status, 0u) << packed.err;
  dir_.Write("in.bin.bvx", Bytes(packed.out.begin(), packed.out.end()));
  EXPECT_EQ(DecompressMemory(dir_.Read("in.bin.bvx")), data);
  const auto unpacked = Bvx({"-dc"}, {}, dir_ / "in.bin.bvx");
  ASSERT_EQ(unpacked.exit_status, 0u) << unpacked.err;
  EXPECT_EQ(Bytes(unpacked.out.begin(), unpacked.out.end()), data);
}

TEST_F(BvxExeTest, FoldersAreWalkedAndMessagesShowWindowsPaths) {
  dir_.Write("tree/sub/x.txt", "x x x x x x");
  dir_.Write("tree/y.txt", "y y y y y y");
  auto r = Bvx({"-r", "-v", "--rm", "tree"});
  ASSERT_EQ(r.exit_status, 0u) << r.err;
  EXPECT_NE(r.err.find("tree\\sub\\x.txt: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("-> tree\\sub\\x.txt.bvx"), std::string::npos) << r.err;
  EXPECT_TRUE(dir_.Exists("tree/sub/x.txt.bvx"));
  EXPECT_FALSE(dir_.Exists("tree/sub/x.txt"));
  r = Bvx({"-d", "-r", "--rm", "tree"});
  ASSERT_EQ(r.exit_status, 0u) << r.err;
  EXPECT_EQ(dir_.Read("tree/sub/x.txt"), test::ToBytes("x x x x x x"));
  EXPECT_EQ(dir_.Read("tree/y.txt"), test::ToBytes("y y y y y y"));
  const auto help = Bvx({"--help"});
  EXPECT_EQ(help.exit_status, 0u);
  EXPECT_TRUE(help.out.starts_with("Usage: bvx")) << help.out;
}

// Names are stored in the code page of the system the file is made on, as
// the original Windows program stored them, and come back under the same
// name on a system with that code page.
TEST_F(BvxExeTest, NamesAreStoredInTheCodePage) {
  struct Case {
    const char* name;                  // UTF-8
    std::vector<std::uint8_t> stored;  // in the code page
    std::string code_page;             // "" for the system's own
  };
  std::vector<Case> cases = {
      {"caf\xC3\xA9 \xE2\x82\xAC.txt", {'c', 'a', 'f', 0xE9, ' ', 0x80, '.', 't', 'x', 't'}, "CP1252"},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt",
       {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, '.', 't', 'x', 't'},
       "CP1251"},
  };
  // A system whose own code page is 1252 (Wine's without a locale) stores
  // the first name so without being told.
  if (::GetACP() == 1252) cases.push_back({cases[0].name, cases[0].stored, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    const std::vector<std::string> environment = {c.code_page.empty() ? "BREVOX_CODEPAGE"
                                                                      : "BREVOX_CODEPAGE=" + c.code_page};
    const fs::path original = dir_.Path() / Utf8Path(c.name);
    test::TempDir::WriteFile(original, test::ToBytes("words in a file"));
    auto r = Bvx({"--rm", c.name}, environment);
    ASSERT_EQ(r.exit_status, 0u) << r.err;
    const fs::path packed = dir_.Path() / Utf8Path(std::string(c.name) + ".bvx");
    const test::BvxFile file = test::BvxFile::Parse(test::ReadWholeFile(packed));
    EXPECT_EQ(Bytes(file.name.begin(), file.name.end()), c.stored);
    EXPECT_FALSE(fs::exists(original));
    r = Bvx({"-d", "--rm", std::string(c.name) + ".bvx"}, environment);
    ASSERT_EQ(r.exit_status, 0u) << r.err;
    EXPECT_EQ(test::ReadWholeFile(original), test::ToBytes("words in a file"));
    fs::remove(original);
  }
}

// A stored name Windows cannot hold is refused, never written as another
// file (a device, or the name cut at a colon).
TEST_F(BvxExeTest, StoredNamesWindowsCannotHoldAreRefused) {
  for (const char* name : {"NUL", "con.txt", "a:b", "x?", "trailing."}) {
    SCOPED_TRACE(name);
    dir_.Write("w.bvx", CompressMemory(test::ToBytes("data"), name, 0));
    const auto before = dir_.Snapshot();
    const auto r = Bvx({"-d", "w.bvx"});
    EXPECT_EQ(r.exit_status, 1u);
    EXPECT_NE(r.err.find("cannot be a file name here"), std::string::npos) << r.err;
    EXPECT_EQ(dir_.Snapshot(), before);
    const auto to = Bvx({"-d", "-o", "safe.txt", "w.bvx"});
    EXPECT_EQ(to.exit_status, 0u) << to.err;
    EXPECT_EQ(dir_.Read("safe.txt"), test::ToBytes("data"));
    fs::remove(dir_.Path() / "safe.txt");
  }
}

// The program stops just before its output takes its name; another program
// puts a file there meanwhile. That file is kept, with or without -f, and
// so is the source.
TEST_F(BvxExeTest, AFileThatAppearsWhileTheOutputIsWrittenIsKept) {
  struct Case {
    std::vector<std::string> arguments;
    std::string target;
  };
  dir_.Write("a.txt", test::RandomText(20000, "abc", 2));
  dir_.Write("b.bvx", CompressMemory(test::RandomText(20000, "xyz", 2), "b.txt", 0));
  for (const Case& c : {Case{{"a.txt"}, "a.txt.bvx"}, Case{{"-f", "a.txt"}, "a.txt.bvx"},
                        Case{{"-d", "b.bvx"}, "b.txt"}, Case{{"-d", "-f", "b.bvx"}, "b.txt"}}) {
    SCOPED_TRACE(c.arguments.back() + (c.arguments.size() > 2 ? " -f" : ""));
    const std::string marker = dir_ / "paused";
    test::WindowsProgram program(BVX_PROGRAM, c.arguments, Dir(),
                                 {"BREVOX_TEST_PAUSE=before-commit", "BREVOX_TEST_PAUSE_FILE=" + marker});
    ASSERT_TRUE(program.Started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(marker)) << "the program never reached the point before its output takes its name";
    dir_.Write(c.target, "another program's file");
    fs::remove(marker);
    const auto r = program.Wait();
    EXPECT_EQ(r.exit_status, 2u) << r.err;
    EXPECT_NE(r.err.find("already exists; not overwritten"), std::string::npos) << r.err;
    EXPECT_EQ(dir_.Read(c.target), test::ToBytes("another program's file"));
    EXPECT_TRUE(dir_.Exists("a.txt") && dir_.Exists("b.bvx"));
    EXPECT_TRUE(Leftovers().empty());
    fs::remove(dir_.Path() / c.target);
  }
}

// Ctrl+C in the program's console while the output is written: the
// unfinished file is removed, the source kept, and the program says so.
TEST_F(BvxExeTest, AnInterruptionLeavesNoTemporaryFile) {
  dir_.Write("a.txt", test::RandomText(20000, "abc", 2));
  const std::string marker = dir_ / "paused";
  test::WindowsProgram program(BVX_PROGRAM, {"--rm", "a.txt"}, Dir(),
                               {"BREVOX_TEST_PAUSE=output-created", "BREVOX_TEST_PAUSE_FILE=" + marker}, {},
                               CREATE_NO_WINDOW);
  ASSERT_TRUE(program.Started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(marker));
  ASSERT_EQ(Leftovers().size(), 1u) << "the output's temporary file exists now";
  const test::ConsoleInterrupt interrupt(program.Id());
  ASSERT_TRUE(interrupt.Sent());
  const auto r = program.Wait();
  EXPECT_NE(r.exit_status, 0u);
  EXPECT_EQ(r.err, "bvx: interrupted.\n");
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_TRUE(dir_.Exists("a.txt"));
  EXPECT_FALSE(dir_.Exists("a.txt.bvx"));
}

TEST_F(BvxExeTest, AReadOnlyTargetIsNeverLost) {
  dir_.Write("a.txt", test::RandomText(20000, "abc", 2));
  dir_.Write("a.txt.bvx", "an older, read-only output");
  ASSERT_TRUE(ReadOnly("a.txt.bvx", true));
  auto r = Bvx({"a.txt"});
  EXPECT_EQ(r.exit_status, 2u) << "not replaced without -f";
  r = Bvx({"-f", "a.txt"});
  EXPECT_EQ(r.exit_status, 1u);
  EXPECT_NE(r.err.find("Cannot create a.txt.bvx: "), std::string::npos) << r.err;
  EXPECT_EQ(dir_.Read("a.txt.bvx"), test::ToBytes("an older, read-only output"));
  EXPECT_TRUE(dir_.Exists("a.txt"));
  EXPECT_TRUE(Leftovers().empty());
  ASSERT_TRUE(ReadOnly("a.txt.bvx", false));
}

// A source another program has open for writing is not read: what it holds
// may be half-written.
TEST_F(BvxExeTest, ASourceAnotherProgramWritesIsRefused) {
  dir_.Write("a.txt", test::RandomText(20000, "abc", 2));
  const HANDLE writer = ::CreateFileW((dir_.Path() / "a.txt").wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const auto r = Bvx({"--rm", "a.txt"});
  ::CloseHandle(writer);
  EXPECT_EQ(r.exit_status, 1u);
  EXPECT_NE(r.err.find("Cannot open a.txt: "), std::string::npos) << r.err;
  EXPECT_FALSE(dir_.Exists("a.txt.bvx"));
  EXPECT_TRUE(dir_.Exists("a.txt"));
  EXPECT_TRUE(Leftovers().empty());
}

// What bvx does with streams and links is the same on Windows: no standard
// output is an error, joined .bvx files are read one after another, empty
// input is not stored, and --rm leaves a file with other hard links (NTFS
// has them) without -f.
TEST_F(BvxExeTest, StreamsJoinedFilesAndHardLinksAsOnLinux) {
  const Bytes a = test::RandomText(20000, "abcdef", 41);
  const Bytes b = test::RandomText(9000, "uvwxyz", 42);
  dir_.Write("a", a);
  dir_.Write("b", b);
  ASSERT_EQ(Bvx({"a", "b"}).exit_status, 0u);

  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"-c", "a"}, {"-dc", "a.bvx"}, {"-l", "a.bvx"}}) {
    SCOPED_TRACE(arguments[0]);
    test::WindowsProgram started(BVX_PROGRAM, arguments, Dir(), {}, {}, 0, false);
    const auto r = started.Wait();
    EXPECT_EQ(r.exit_status, 1u);
    EXPECT_EQ(r.err.rfind("bvx: Cannot write standard output: ", 0), 0u) << r.err;
  }

  Bytes joined = dir_.Read("a.bvx");
  const Bytes second = dir_.Read("b.bvx");
  joined.insert(joined.end(), second.begin(), second.end());
  dir_.Write("ab.bvx", joined);
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  auto r = Bvx({"-dc", "ab.bvx"});
  EXPECT_EQ(r.exit_status, 0u) << r.err;
  EXPECT_EQ(test::ToBytes(r.out), both);
  r = Bvx({"-d"}, {}, (dir_.Path() / "ab.bvx").string());
  EXPECT_EQ(r.exit_status, 0u) << r.err;
  EXPECT_EQ(test::ToBytes(r.out), both);

  dir_.Write("empty", "");
  r = Bvx({}, {}, (dir_.Path() / "empty").string());
  EXPECT_EQ(r.exit_status, 2u);
  EXPECT_EQ(r.err, "bvx: standard input is empty; a .bvx file cannot hold an empty file -- nothing written\n");
  EXPECT_EQ(r.out, "");

  fs::create_hard_link(dir_.Path() / "a", dir_.Path() / "a-link");
  fs::remove(dir_.Path() / "a.bvx");
  r = Bvx({"--rm", "a"});
  EXPECT_EQ(r.exit_status, 2u);
  EXPECT_EQ(r.err,
            "bvx: a has 1 other link; --rm would delete only this name -- unchanged (-f compresses it anyway)\n");
  EXPECT_TRUE(dir_.Exists("a"));
  EXPECT_FALSE(dir_.Exists("a.bvx"));
  r = Bvx({"-f", "--rm", "a"});
  EXPECT_EQ(r.exit_status, 0u) << r.err;
  EXPECT_FALSE(dir_.Exists("a"));
  EXPECT_EQ(dir_.Read("a-link"), a);
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
}  // namespace brevox::detail
