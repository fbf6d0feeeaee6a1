// The real brevox executable driven from its command line, as a file
// dropped onto its icon or a script would run it. No display is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/brevox_program.h"
#include "tests/support/bvx_file.h"
#include "tests/support/temp_dir.h"

namespace brevox::detail {
namespace {

using test::RunBrevox;

TEST(BrevoxProgramTest, CompressesThenDecompressesAndDeletesTheSource) {
  test::TempDir dir;
  const test::Bytes content = test::ReadSampleFile("lcet10.txt");
  const std::string path = dir.Write("book.txt", content);
  test::SetLocalMtime(path, 2018, 4, 5, 6, 7, 8);

  auto result = RunBrevox({path}, "/");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(dir.Exists("book.txt"));
  ASSERT_TRUE(dir.Exists("book.txt.bvx"));

  // Run from another directory: the original comes back beside the .bvx.
  result = RunBrevox({dir / "book.txt.bvx"}, "/");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_FALSE(dir.Exists("book.txt.bvx"));
  EXPECT_TRUE(dir.Read("book.txt") == content);
}

TEST(BrevoxProgramTest, PathSplitAtSpacesIsJoinedAgain) {
  test::TempDir dir;
  dir.Write("my file.txt", "spaces in the name");
  const auto result = RunBrevox({dir / "my", "file.txt"}, "/");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(dir.Exists("my file.txt.bvx"));
  EXPECT_FALSE(dir.Exists("my file.txt"));
}

TEST(BrevoxProgramTest, StandardKeyBesideTheProgramScramblesBothWays) {
  test::TempDir program_dir;
  const std::string program = program_dir / "brevox";
  std::filesystem::copy_file(BREVOX_PROGRAM, program);
  program_dir.Write("readme.txt", "team key\r\nanything else");

  test::TempDir dir;
  dir.Write("data", "data to keep secret, data to keep secret");
  auto result = RunBrevox({dir / "data"}, "/", program);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const auto bvx = test::BvxFile::Parse(dir.Read("data.bvx"));
  EXPECT_EQ(bvx.flags, 1);

  // Without the key the file cannot be read from the command line.
  const auto before = dir.Snapshot();
  result = RunBrevox({dir / "data.bvx"}, "/");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "brevox: A password is required to decompress " + dir / "data.bvx" + ".\n");
  EXPECT_EQ(dir.Snapshot(), before);

  result = RunBrevox({dir / "data.bvx"}, "/", program);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(dir.Read("data"), test::ToBytes("data to keep secret, data to keep secret"));
  EXPECT_EQ(result.err.find("team key"), std::string::npos);
}

TEST(BrevoxProgramTest, ExitStatusAndMessages) {
  test::TempDir dir;
  dir.Write("kept.bvx", "Br");  // cut short right after the magic
  dir.Write("plain.bvx", "not compressed at all");

  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exit_status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"missing file",
       {dir / "nothing"},
       1,
       "brevox: Cannot open " + dir / "nothing" + ": No such file or directory.\n"},
      {"damaged file",
       {dir / "kept.bvx"},
       1,
       "brevox: Damaged compressed file " + dir / "kept.bvx" + ": header is cut short.\n"},
      {"not a compressed file", {dir / "plain.bvx"}, 2, "brevox: This is not a Brevox File\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = dir.Snapshot();
    const auto result = RunBrevox(c.arguments, "/");
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(dir.Snapshot(), before);
  }
}

// --help and --version are options, even where a file of that name is;
// "--" makes what follows the path.
TEST(BrevoxProgramTest, HelpAndVersionAreAnsweredAsOptions) {
  test::TempDir dir;
  dir.Write("--help", "a file named like the option");
  const auto before = dir.Snapshot();
  auto result = RunBrevox({"--help"}, dir.Path().string());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out.rfind("Usage: brevox [FILE]\n", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("  --version  "), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "");
  result = RunBrevox({"--version"}, dir.Path().string());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out.rfind("brevox ", 0), 0u) << result.out;
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
  EXPECT_EQ(dir.Snapshot(), before);

  result = RunBrevox({"--", "--help"}, dir.Path().string());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_FALSE(dir.Exists("--help"));
  EXPECT_TRUE(dir.Exists("--help.bvx"));
}

TEST(BrevoxProgramTest, NewerFileIsNotReplaced) {
  test::TempDir dir;
  const std::string path = dir.Write("report", "old report");
  test::SetLocalMtime(path, 2015, 1, 1);
  ASSERT_EQ(RunBrevox({path}, "/").exit_status, 0);
  dir.Write("report", "new report");
  const auto before = dir.Snapshot();
  const auto result = RunBrevox({dir / "report.bvx"}, "/");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, "brevox: Existing file report is same or newer!\n");
  EXPECT_EQ(dir.Snapshot(), before);
}

}  // namespace
}  // namespace brevox::detail
