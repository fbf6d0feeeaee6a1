// The real program when the system fails underneath it: a full device, a
// file-size limit, missing permissions, directories in the way, inputs that
// are not plain files, and signals in the middle of a long operation. Every
// case must end with a clear message and a non-zero status, keep the
// source, leave no partial or temporary file and keep any file that existed
// before. (One signal case checks the opposite: a hang-up the program was
// started to ignore does not stop it.)
//
// The tests run as root. Permission cases run the program as the user
// nobody (uid 65534), which permission bits do stop.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/brevox_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace brevox::detail {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ProgramResult;
using test::RunBrevox;
using test::TempDir;

// Compresses `content` as `name` in `dir` with the real program (which
// deletes the original), the original dated `year`; returns the .bvx path.
std::string MakeCompressed(const TempDir& dir, const std::string& name, const Bytes& content, int year = 2015) {
  const std::string path = dir.Write(name, content);
  test::SetLocalMtime(path, year, 1, 1);
  const ProgramResult result = RunBrevox({path}, "/");
  if (result.exit_status != 0) ADD_FAILURE() << "cannot prepare " << name << ": " << result.err;
  return path + ".bvx";
}

// Lines of text that compress to about a tenth of their size.
Bytes RepetitiveText(std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "line " + std::to_string(line % 97) + " of the quarterly report\n";
  }
  text.resize(size);
  return test::ToBytes(text);
}

void SetMode(const std::string& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }

TEST(FaultInjectionTest, MissingPermissionsRefuseWithoutChangingAnything) {
  const test::ProgramForAnyUser program(BREVOX_PROGRAM);
  struct Case {
    const char* name;
    mode_t folder_mode;
    // Prepares the folder; returns the program's argument.
    std::function<std::string(const TempDir&)> prepare;
    std::function<std::string(const TempDir&)> expected_err;
  };
  const std::vector<Case> cases = {
      {"unreadable original", 0777,
       [](const TempDir& dir) {
         const std::string path = dir.Write("secret", "only root may read this");
         SetMode(path, 0600);
         return path;
       },
       [](const TempDir& dir) { return "brevox: Cannot open " + dir / "secret" + ": Permission denied.\n"; }},
      {"unreadable compressed file", 0777,
       [](const TempDir& dir) {
         const std::string path = MakeCompressed(dir, "secret", test::ToBytes("only root may read"));
         SetMode(path, 0600);
         return path;
       },
       [](const TempDir& dir) { return "brevox: Cannot open " + dir / "secret.bvx" + ": Permission denied.\n"; }},
      {"read-only folder, compressing", 0755,
       [](const TempDir& dir) { return dir.Write("data", "cannot be compressed here"); },
       [](const TempDir& dir) { return "brevox: Cannot create " + dir / "data.bvx" + ": Permission denied.\n"; }},
      {"read-only folder, decompressing over an older file", 0755,
       [](const TempDir& dir) {
         const std::string bvx = MakeCompressed(dir, "data", test::ToBytes("new contents"), 2015);
         test::SetLocalMtime(dir.Write("data", "older contents"), 2000, 1, 1);
         return bvx;
       },
       [](const TempDir& dir) { return "brevox: Cannot create " + dir / "data" + ": Permission denied.\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string argument = c.prepare(dir);
    SetMode(dir.Path().string(), c.folder_mode);
    const auto before = dir.Snapshot();
    const ProgramResult result = RunBrevox({argument}, "/", program.Path(), test::BecomeNobody);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, c.expected_err(dir));
    EXPECT_EQ(dir.Snapshot(), before);
  }
}

// In a sticky folder anyone may create files but only an owner may delete
// them: the conversion succeeds, deleting the source fails, and both files
// stay.
TEST(FaultInjectionTest, SourceThatCannotBeDeletedStaysBesideItsConvertedCopy) {
  const test::ProgramForAnyUser program(BREVOX_PROGRAM);
  TempDir dir;
  const Bytes report = RepetitiveText(20000);
  const std::string bvx = MakeCompressed(dir, "report", report);
  const Bytes compressed = dir.Read("report.bvx");
  dir.Write("notes", "root's notes");
  SetMode(dir.Path().string(), 01777);

  ProgramResult result = RunBrevox({bvx}, "/", program.Path(), test::BecomeNobody);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "brevox: Cannot delete " + bvx + ": Operation not permitted.\n");
  EXPECT_EQ(dir.Read("report"), report);
  EXPECT_EQ(dir.Read("report.bvx"), compressed);

  result = RunBrevox({dir / "notes"}, "/", program.Path(), test::BecomeNobody);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "brevox: Cannot delete " + dir / "notes" + ": Operation not permitted.\n");
  EXPECT_EQ(dir.Read("notes"), test::ToBytes("root's notes"));
  // The compressed copy is complete: it gives the notes back.
  TempDir elsewhere;
  elsewhere.Write("notes.bvx", dir.Read("notes.bvx"));
  result = RunBrevox({elsewhere / "notes.bvx"}, "/");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(elsewhere.Read("notes"), test::ToBytes("root's notes"));
  EXPECT_TRUE(test::TemporaryFiles(dir.Path()).empty());
}

TEST(FaultInjectionTest, DirectoriesInTheWayAreNeverReplaced) {
  struct Case {
    const char* name;
    std::function<std::string(const TempDir&)> prepare;
    int exit_status;
    std::function<std::string(const TempDir&)> expected_err;
  };
  const auto folder_with_a_file = [](const TempDir& dir, const std::string& name, int year) {
    ::mkdir((dir / name).c_str(), 0755);
    dir.Write(name + "/inside", "keep me");
    test::SetLocalMtime(dir / name, year, 1, 1);
  };
  const std::vector<Case> cases = {
      {"the .bvx name is a folder",
       [&](const TempDir& dir) {
         folder_with_a_file(dir, "x.bvx", 2020);
         return dir.Write("x", "to be compressed");
       },
       1, [](const TempDir& dir) { return "brevox: Cannot create " + dir / "x.bvx" + ": Is a directory.\n"; }},
      {"the stored name is an older folder",
       [&](const TempDir& dir) {
         const std::string bvx = MakeCompressed(dir, "y", test::ToBytes("to be restored"), 2015);
         folder_with_a_file(dir, "y", 2000);
         return bvx;
       },
       1, [](const TempDir& dir) { return "brevox: Cannot create " + dir / "y" + ": Is a directory.\n"; }},
      {"the stored name is a newer folder",
       [&](const TempDir& dir) {
         const std::string bvx = MakeCompressed(dir, "y", test::ToBytes("to be restored"), 2015);
         folder_with_a_file(dir, "y", 2020);
         return bvx;
       },
       2, [](const TempDir&) { return std::string("brevox: Existing file y is same or newer!\n"); }},
      {"the argument is a folder",
       [&](const TempDir& dir) {
         folder_with_a_file(dir, "sub", 2020);
         return dir / "sub";
       },
       1, [](const TempDir& dir) { return "brevox: Cannot open " + dir / "sub" + ": Is a directory.\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string argument = c.prepare(dir);
    const auto before = dir.Snapshot();
    const ProgramResult result = RunBrevox({argument}, "/");
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.err, c.expected_err(dir));
    EXPECT_EQ(dir.Snapshot(), before);
  }
}

std::vector<std::string> NamesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Inputs that are not plain files of a storable size are refused at once:
// opening a FIFO must not wait for a writer, and a file of 4 GiB or more is
// refused before anything is written. (Contents are not compared here:
// reading the FIFO would block, and the large file is sparse.)
TEST(FaultInjectionTest, SpecialAndOversizedInputsAreRefusedAtOnce) {
  struct Case {
    const char* name;
    std::function<std::string(const TempDir&)> prepare;
    std::function<std::string(const TempDir&)> expected_err;
  };
  const auto fifo = [](const TempDir& dir, const std::string& name) {
    EXPECT_EQ(::mkfifo((dir / name).c_str(), 0666), 0);
    return dir / name;
  };
  const std::vector<Case> cases = {
      {"a FIFO to compress", [&](const TempDir& dir) { return fifo(dir, "pipe"); },
       [](const TempDir& dir) { return "brevox: Cannot open " + dir / "pipe" + ": not a regular file.\n"; }},
      {"a FIFO to decompress", [&](const TempDir& dir) { return fifo(dir, "pipe.bvx"); },
       [](const TempDir& dir) { return "brevox: Cannot open " + dir / "pipe.bvx" + ": not a regular file.\n"; }},
      {"a sparse file of 4 GiB",
       [](const TempDir& dir) {
         const std::string path = dir.Write("huge", "");
         EXPECT_EQ(::truncate(path.c_str(), off_t{1} << 32), 0);
         return path;
       },
       [](const TempDir& dir) {
         return "brevox: Cannot compress " + dir / "huge" + ": files of 4 GiB or more do not fit a .bvx file.\n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string argument = c.prepare(dir);
    const auto before = NamesIn(dir);
    // A program that waits is ended by the alarm, and the case fails.
    const ProgramResult result = RunBrevox({argument}, "/", BREVOX_PROGRAM, [] { ::alarm(20); });
    EXPECT_EQ(result.signal, 0) << strsignal(result.signal);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, c.expected_err(dir));
    EXPECT_EQ(NamesIn(dir), before);
  }
}

// A tmpfs of `bytes` over `dir`, in a mount namespace of this test process's
// own so that nothing of it outlives the process.
class SmallFileSystem {
 public:
  // Empty on success, else why it cannot be had here.
  static std::string MountOver(const std::string& dir, std::size_t bytes) {
    static const std::string unshared = [] {
      if (::unshare(CLONE_NEWNS) != 0) return "unshare: " + std::string(std::strerror(errno));
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return "private mounts: " + std::string(std::strerror(errno));
      }
      return std::string();
    }();
    if (!unshared.empty()) return unshared;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("brevox-test", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      return "mount tmpfs: " + std::string(std::strerror(errno));
    }
    return {};
  }
  static void Unmount(const std::string& dir) { ::umount2(dir.c_str(), MNT_DETACH); }
};

// How the output runs out of room.
enum class Limit { kFullDevice, kFileSizeLimit };

void ExpectOutputThatDoesNotFitEndsCleanly(Limit limit) {
  constexpr std::size_t kRoom = 512 * 1024;
  const Bytes random = test::RandomBytes(300 * 1024, 256, 5);
  const Bytes report = RepetitiveText(700 * 1024);
  TempDir staging;
  const Bytes report_bvx = test::ReadWholeFile(MakeCompressed(staging, "report", report));

  struct Case {
    const char* name;
    std::function<std::string(const TempDir&)> prepare;
    std::string output;  // the file that does not fit
  };
  const std::vector<Case> cases = {
      {"compressing", [&](const TempDir& dir) { return dir.Write("random", random); }, "random.bvx"},
      {"decompressing over an older file",
       [&](const TempDir& dir) {
         test::SetLocalMtime(dir.Write("report", "older report"), 2000, 1, 1);
         return dir.Write("report.bvx", report_bvx);
       },
       "report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::ChildSetup setup;
    std::string reason;
    if (limit == Limit::kFullDevice) {
      if (const std::string why = SmallFileSystem::MountOver(dir.Path().string(), kRoom); !why.empty()) {
        GTEST_SKIP() << "no small file system here (" << why
                     << "); FileSizeLimitEndsTheWriteCleanly covers the same path";
      }
      reason = "No space left on device";
    } else {
      setup = test::LimitFileSize(64 * 1024);
      reason = "File too large";
    }
    const std::string argument = c.prepare(dir);
    const auto before = dir.Snapshot();
    const ProgramResult result = RunBrevox({argument}, "/", BREVOX_PROGRAM, setup);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "brevox: Cannot write " + dir / c.output + ": " + reason + ".\n");
    EXPECT_EQ(dir.Snapshot(), before);
    if (limit == Limit::kFullDevice) SmallFileSystem::Unmount(dir.Path().string());
  }
}

TEST(FaultInjectionTest, FullDeviceEndsTheWriteCleanly) { ExpectOutputThatDoesNotFitEndsCleanly(Limit::kFullDevice); }

TEST(FaultInjectionTest, FileSizeLimitEndsTheWriteCleanly) {
  ExpectOutputThatDoesNotFitEndsCleanly(Limit::kFileSizeLimit);
}

// Starts the program on `argument` and lets it stop itself right after its
// temporary file appears (BREVOX_TEST_PAUSE), sends `signal` and lets it go
// on: the signal always meets an unfinished output, however busy the
// machine. Returns nothing when the program ended without stopping there.
std::optional<ProgramResult> InterruptWhenTheOutputStarts(const std::string& argument, int signal,
                                                          const test::ChildSetup& setup = {}) {
  std::vector<std::string> environment = test::kNoDisplay;
  environment.push_back("BREVOX_TEST_PAUSE=output-created");
  test::StartedProgram program(BREVOX_PROGRAM, {argument}, "/", environment, setup);
  if (!test::WaitUntilPaused(program)) {
    ADD_FAILURE() << "the program did not stop at its temporary file";
    return std::nullopt;
  }
  return test::SignalAndContinue(program, signal);
}

TEST(InterruptionTest, SignalDuringALongOperationLeavesEverythingAsItWas) {
  const Bytes original = test::RandomBytes(1 << 20, 256, 9);
  TempDir staging;
  const Bytes compressed = test::ReadWholeFile(MakeCompressed(staging, "big", original));

  struct Case {
    const char* operation;
    int signal;
  };
  for (const Case& c : {Case{"compress", SIGINT}, Case{"compress", SIGTERM}, Case{"compress", SIGHUP},
                        Case{"decompress", SIGINT}, Case{"decompress", SIGTERM}, Case{"decompress", SIGHUP}}) {
    SCOPED_TRACE(std::string(c.operation) + " " + strsignal(c.signal));
    TempDir dir;
    std::string argument;
    if (std::string(c.operation) == "compress") {
      argument = dir.Write("big", original);
      dir.Write("big.bvx", "an earlier compressed copy");  // would be replaced
    } else {
      argument = dir.Write("big.bvx", compressed);
      test::SetLocalMtime(dir.Write("big", "an older version"), 2000, 1, 1);
    }
    const auto before = dir.Snapshot();
    const std::optional<ProgramResult> result = InterruptWhenTheOutputStarts(argument, c.signal);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->signal, c.signal);
    EXPECT_EQ(result->err, "brevox: interrupted.\n");
    EXPECT_EQ(dir.Snapshot(), before);
  }
}

// Started under nohup, the program goes on when its terminal hangs up.
TEST(InterruptionTest, SignalIgnoredAtStartStaysIgnored) {
  const Bytes original = test::RandomBytes(1 << 20, 256, 10);
  TempDir dir;
  const std::string path = dir.Write("big", original);
  const std::optional<ProgramResult> result =
      InterruptWhenTheOutputStarts(path, SIGHUP, [] { ::signal(SIGHUP, SIG_IGN); });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exit_status, 0) << result->err;
  EXPECT_FALSE(dir.Exists("big"));
  ASSERT_TRUE(dir.Exists("big.bvx"));
  EXPECT_EQ(test::RunBrevox({dir / "big.bvx"}, "/").exit_status, 0);
  EXPECT_EQ(dir.Read("big"), original);
}

}  // namespace
}  // namespace brevox::detail
