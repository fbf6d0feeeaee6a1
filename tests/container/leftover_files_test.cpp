// Temporary files that killed runs left behind: removed by a later run once
// older than a day and held by nobody; nothing else ever is, whatever it is
// called, links to it, or holds it open.
#include "container/leftover_files.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "container/platform/files.h"
#include "container/platform/leftovers.h"
#include "container/platform/test_pause.h"
#include "tests/support/temp_dir.h"

namespace brevox::detail {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string kLeftover = ".brevox-0123456789abcdef.tmp";

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }
// The clock a day and an hour on: today's files are then leftovers.
std::int64_t Tomorrow() { return Now() + kLeftoverAge + 3600; }

// Outputs under a hidden temporary name while it lives, as where the
// system cannot leave a file unnamed until it is complete: only those can
// be left behind.
class NamedOutputs {
 public:
  NamedOutputs() { WriteNamedOutputsForTest(true); }
  ~NamedOutputs() { WriteNamedOutputsForTest(false); }
  NamedOutputs(const NamedOutputs&) = delete;
  NamedOutputs& operator=(const NamedOutputs&) = delete;
};

TEST(LeftoverFilesTest, OurNamesAndOnlyThem) {
  EXPECT_TRUE(IsTemporaryFileName(TemporaryFileName(0x0123456789abcdefu)));
  EXPECT_EQ(TemporaryFileName(0x0123456789abcdefu), kLeftover);
  EXPECT_TRUE(IsTemporaryFileName(TemporaryFileName(0)));
  for (const char* name :
       {".brevox-0123456789ABCDEF.tmp", ".brevox-0123456789abcde.tmp", ".brevox-0123456789abcdef0.tmp",
        ".brevox-0123456789abcdeg.tmp", ".brevox-0123456789abcdef.tmp.bak", "x.brevox-0123456789abcdef.tmp",
        ".brevox-0123456789abcdef.TMP", "report.txt", ""}) {
    EXPECT_FALSE(IsTemporaryFileName(name)) << name;
  }
}

TEST(LeftoverFilesTest, OldUnheldFilesOfOurNameAreRemovedAndNothingElse) {
  test::TempDir dir;
  dir.Write(kLeftover, "what a killed run left");
  // (Upper case on other digits: on Windows the case of a name does not count.)
  const Names others = {".brevox-00000000000000AB.tmp", ".brevox-0123456789abcdef.tmp.bak", "report.txt",
                        "x.brevox-0123456789abcdef.tmp"};
  for (const std::string& name : others) dir.Write(name, "someone's file");
  fs::create_directory(dir.Path() / ".brevox-00000000000000aa.tmp");

  EXPECT_EQ(RemoveLeftovers(dir.Path().string(), Now()), Names{}) << "written today";
  EXPECT_TRUE(dir.Exists(kLeftover));
  EXPECT_EQ(RemoveLeftovers(dir.Path().string(), Tomorrow()), Names{kLeftover});
  EXPECT_FALSE(dir.Exists(kLeftover));
  for (const std::string& name : others) EXPECT_TRUE(dir.Exists(name)) << name;
  EXPECT_TRUE(dir.Exists(".brevox-00000000000000aa.tmp")) << "a folder";
}

// A writer's unfinished file is held for as long as it writes, in this
// process or another, and stays; so does an output about to take its name.
TEST(LeftoverFilesTest, AFileBeingWrittenIsHeld) {
  const NamedOutputs named;
  test::TempDir dir;
  {
    OutputFile output(dir / "out");
    output.Write("partial", 7);
    const Names temporary = test::TemporaryFiles(dir.Path());
    ASSERT_EQ(temporary.size(), 1u);
    EXPECT_EQ(RemoveLeftovers(dir.Path().string(), Tomorrow()), Names{});
    EXPECT_EQ(test::TemporaryFiles(dir.Path()), temporary);
    output.Commit(ReplaceRule::OnlyJudged(std::nullopt));
  }
  EXPECT_EQ(dir.Read("out"), test::ToBytes("partial"));
  EXPECT_TRUE(test::TemporaryFiles(dir.Path()).empty());
#ifdef _WIN32
  // Open elsewhere, for any reason: held.
  dir.Write(kLeftover, "open in another program");
  const HANDLE other = ::CreateFileW((dir.Path() / kLeftover).wstring().c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(RemoveLeftovers(dir.Path().string(), Tomorrow()), Names{});
  ::CloseHandle(other);
  EXPECT_EQ(RemoveLeftovers(dir.Path().string(), Tomorrow()), Names{kLeftover});
#endif
}

#ifndef _WIN32
// The lock ends with its process however the process ends: a writer that
// died mid-file leaves a file nobody holds; one that lives (stopped, say)
// still holds it.
TEST(LeftoverFilesTest, AWriterThatDiedHoldsNothing) {
  const NamedOutputs named;
  test::TempDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t living = ::fork();
  ASSERT_GE(living, 0);
  if (living == 0) {
    OutputFile output(dir / "living");
    [[maybe_unused]] const ssize_t told = ::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const pid_t dying = ::fork();
  ASSERT_GE(dying, 0);
  if (dying == 0) {
    auto* output = new OutputFile(dir / "dying");  // never destroyed: as if killed
    output->Write("partial", 7);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(dying, &status, 0), dying);
  ASSERT_EQ(test::TemporaryFiles(dir.Path()).size(), 2u);

  const Names removed = RemoveLeftovers(dir.Path().string(), Tomorrow());
  ::kill(living, SIGKILL);
  ::waitpid(living, &status, 0);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(test::TemporaryFiles(dir.Path()).size(), 1u) << "the living writer's file stays";
  EXPECT_EQ(RemoveLeftovers(dir.Path().string(), Tomorrow()).size(), 1u) << "and goes once it died too";
  ::close(ready[0]);
  ::close(ready[1]);
}

// A link of our name is no file of ours: neither a symbolic link to
// someone's file nor a second name (hard link) of one is touched.
TEST(LeftoverFilesTest, LinksOfOurNameAreKept) {
  test::TempDir dir;
  dir.Write("precious", "someone's file");
  fs::create_symlink(dir.Path() / "precious", dir.Path() / kLeftover);
  fs::create_hard_link(dir.Path() / "precious", dir.Path() / ".brevox-00000000000000bb.tmp");
  EXPECT_EQ(RemoveLeftovers(dir.Path().string(), Tomorrow()), Names{});
  EXPECT_TRUE(dir.Exists(kLeftover));
  EXPECT_TRUE(dir.Exists(".brevox-00000000000000bb.tmp"));
  EXPECT_EQ(dir.Read("precious"), test::ToBytes("someone's file"));
}
#endif

// Once per folder and process (a batch writes many files into one folder),
// however the folder is spelled.
TEST(LeftoverFilesTest, EachFolderIsSweptOncePerRun) {
  test::TempDir dir;
  for (const char* folder : {"one", "two"}) {
    fs::create_directory(dir.Path() / folder);
    dir.Write(std::string(folder) + "/" + kLeftover, "left");
  }
  EXPECT_EQ(RemoveLeftoversOnce(dir / "one/out", Now()), Names{}) << "today's file";
  EXPECT_EQ(RemoveLeftoversOnce(dir / "one/../one/other", Tomorrow()), Names{}) << "swept already";
  EXPECT_TRUE(dir.Exists("one/" + kLeftover));
  EXPECT_EQ(RemoveLeftoversOnce(dir / "two/out", Tomorrow()), Names{kLeftover});
}

}  // namespace
}  // namespace brevox::detail
