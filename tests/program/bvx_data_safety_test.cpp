// bvx never loses a file a user owns: not when two inputs or two processes
// want one output, not when a file appears at the output name while it is
// written, not with outputs that alias inputs, devices or FIFOs, and not
// when the system refuses threads. Moments inside a run are reached with
// BREVOX_TEST_PAUSE (the program stops itself there), never by timing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/loop.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <brevox/brevox.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "container/dos_time.h"
#include "tests/support/brevox_program.h"
#include "tests/support/bvx_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace brevox::detail {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ProgramResult;

// Every entry below `dir`, with file contents ("<dir>" for folders, "<...>"
// for other kinds), so that nothing anywhere in a tree can change unseen.
std::map<std::string, Bytes> TreeOf(const fs::path& dir) {
  std::map<std::string, Bytes> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    const auto status = entry.symlink_status();
    if (fs::is_directory(status)) {
      entries[name] = test::ToBytes("<dir>");
    } else if (fs::is_regular_file(status)) {
      entries[name] = test::ReadWholeFile(entry.path());
    } else {
      entries[name] = test::ToBytes("<special>");
    }
  }
  return entries;
}

bool IsFifo(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// The architecture a system call filter checks for (seccomp_data.arch).
#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;  // none written for this one
#endif

// The arguments of a run as one line, for traces.
std::string Joined(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + argument;
  return line;
}

// A pseudo-terminal: the test holds the side a user types on and reads,
// the program gets the other as its terminal.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_path_ = ::ptsname(master_);
    slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool Opened() const { return slave_ >= 0; }
  int Master() const { return master_; }
  const std::string& SlavePath() const { return slave_path_; }
  bool Echo() const {
    termios settings{};
    return ::tcgetattr(slave_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  }
  // Raw mode: every byte written into the program's side comes out here
  // unchanged.
  bool MakeRaw() const {
    termios settings{};
    if (::tcgetattr(slave_, &settings) != 0) return false;
    ::cfmakeraw(&settings);
    return ::tcsetattr(slave_, TCSANOW, &settings) == 0;
  }
  // Up to `count` bytes written into the program's side, fewer once
  // nothing more comes for ten seconds.
  Bytes Read(std::size_t count) const {
    Bytes got;
    std::uint8_t buffer[4096];
    while (got.size() < count) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 10000) <= 0) break;
      const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

// Polls `condition` for up to 30 seconds.
bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

class BvxDataSafetyTest : public ::testing::Test {
 protected:
  ProgramResult Bvx(const std::vector<std::string>& arguments, const std::vector<std::string>& env = {},
                    const std::string& input = {}, const test::ChildSetup& setup = {},
                    const std::string& program = BVX_PROGRAM) {
    std::vector<std::string> environment = {"BVX_PASSWORD", "BREVOX_TEST_PAUSE"};
    environment.insert(environment.end(), env.begin(), env.end());
    return test::RunProgram(program, arguments, dir_.Path().string(), environment, input, setup);
  }

  // Runs `program` in the folder until it stops itself at `pause`, does
  // `meanwhile`, and lets it finish.
  ProgramResult RunPausedAt(const std::string& pause, const std::string& program,
                            const std::vector<std::string>& arguments, const std::function<void()>& meanwhile) {
    std::vector<std::string> environment = test::kNoDisplay;
    environment.insert(environment.end(), {"BVX_PASSWORD", "BREVOX_TEST_PAUSE=" + pause});
    test::StartedProgram started(program, arguments, dir_.Path().string(), environment);
    if (test::WaitUntilPaused(started)) {
      meanwhile();
    } else {
      ADD_FAILURE() << "the program did not stop at " << pause;
    }
    ::kill(started.Pid(), SIGCONT);
    return started.Wait();
  }

  // A .bvx file holding `content` under the stored name `name`, as `file`.
  void WriteCompressed(const std::string& file, const std::string& name, const Bytes& content) {
    test::TempDir staging;
    staging.Write(name, content);
    const auto r = test::RunProgram(BVX_PROGRAM, {"-f", name}, staging.Path().string(), {"BVX_PASSWORD"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    dir_.Write(file, staging.Read(name + ".bvx"));
  }

  test::TempDir dir_;
};

// Two compressed files holding the same stored name, restored in one run
// with --rm: one original comes back and only its .bvx goes; the other is
// refused and kept, whatever the order of the workers and with -f too
// (where the first output already stands under the name when the second
// input gets to it).
TEST_F(BvxDataSafetyTest, TwoInputsOfOneRunNeverWriteOneOutput) {
  const Bytes first = test::ToBytes("the first original");
  const Bytes second = test::ToBytes("the second original");
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"-T", "2"}, {"-T", "1"}, {"-f", "-T", "2"}, {"-f", "-T", "1"}}) {
    SCOPED_TRACE(options.front() + " " + options.back());
    WriteCompressed("x1.bvx", "a", first);
    WriteCompressed("x2.bvx", "a", second);
    std::vector<std::string> arguments = {"-d", "--rm"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"x1.bvx", "x2.bvx"});
    const ProgramResult r = Bvx(arguments);
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_NE(r.err.find("; not overwritten"), std::string::npos) << r.err;
    ASSERT_TRUE(dir_.Exists("a"));
    const bool first_won = dir_.Read("a") == first;
    EXPECT_TRUE(first_won || dir_.Read("a") == second);
    EXPECT_NE(dir_.Exists("x1.bvx"), first_won) << "only the restored file's .bvx is deleted";
    EXPECT_NE(dir_.Exists("x2.bvx"), !first_won);
    EXPECT_TRUE(test::TemporaryFiles(dir_.Path()).empty());
    fs::remove_all(dir_.Path() / "a");
    fs::remove(dir_.Path() / "x1.bvx");
    fs::remove(dir_.Path() / "x2.bvx");
  }
}

// The program is stopped with its output complete but not yet named; a file
// appears at that name (another program's output, or a file a person saves);
// the program goes on. That file is kept and the source too.
TEST_F(BvxDataSafetyTest, AFileAppearingAtTheOutputNameIsNeverReplaced) {
  const Bytes original = test::RandomBytes(50000, 16, 4);
  const Bytes theirs = test::ToBytes("a file that appeared meanwhile");
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    std::function<void()> prepare;
    std::string output;  // the name the output takes
    std::string source;  // must survive
    int exit_status;
    std::string err;                  // expected standard error ("" when only the status is checked)
    std::function<void()> meanwhile;  // puts the other file there
  };
  const std::string dir = dir_.Path().string();
  const std::vector<Case> cases = {
      {"bvx compressing",
       BVX_PROGRAM,
       {"--rm", "big"},
       [&] { dir_.Write("big", original); },
       "big.bvx",
       "big",
       2,
       "bvx: big.bvx already exists; not overwritten\n",
       [&] { dir_.Write("big.bvx", theirs); }},
      {"bvx decompressing",
       BVX_PROGRAM,
       {"-d", "--rm", "x1.bvx"},
       [&] { WriteCompressed("x1.bvx", "big", original); },
       "big",
       "x1.bvx",
       2,
       "bvx: big already exists; not overwritten\n",
       [&] { dir_.Write("big", theirs); }},
      {"bvx -f decompressing over an older file",
       BVX_PROGRAM,
       {"-d", "-f", "--rm", "x1.bvx"},
       [&] {
         WriteCompressed("x1.bvx", "big", original);
         dir_.Write("big", "replaceable: it was there when bvx looked");
       },
       "big",
       "x1.bvx",
       2,
       "bvx: big already exists; not overwritten\n",
       [&] {
         fs::remove(dir_.Path() / "big");
         dir_.Write("big", theirs);
       }},
      {"two bvx processes on one output",
       BVX_PROGRAM,
       {"-d", "--rm", "x1.bvx"},
       [&] {
         WriteCompressed("x1.bvx", "big", original);
         WriteCompressed("x2.bvx", "big", theirs);
       },
       "big",
       "x1.bvx",
       2,
       "bvx: big already exists; not overwritten\n",
       [&] {
         const ProgramResult other = Bvx({"-d", "--rm", "x2.bvx"});
         EXPECT_EQ(other.exit_status, 0) << other.err;
       }},
#ifdef BREVOX_PROGRAM
      {"brevox compressing",
       BREVOX_PROGRAM,
       {dir + "/big"},
       [&] { dir_.Write("big", original); },
       "big.bvx",
       "big",
       1,
       "brevox: Cannot create " + dir + "/big.bvx: File exists.\n",
       [&] { dir_.Write("big.bvx", theirs); }},
      {"brevox replacing an older file that another one replaced",
       BREVOX_PROGRAM,
       {dir + "/x1.bvx"},
       [&] {
         WriteCompressed("x1.bvx", "big", original);
         test::SetLocalMtime(dir_.Write("big", "an older version"), 2000, 1, 1);
       },
       "big",
       "x1.bvx",
       1,
       "brevox: Cannot create " + dir + "/big: File exists.\n",
       [&] {
         fs::remove(dir_.Path() / "big");
         test::SetLocalMtime(dir_.Write("big", theirs), 2000, 1, 1);
       }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir_.Path())) fs::remove_all(entry.path());
    c.prepare();
    const Bytes source = dir_.Read(c.source);
    Bytes there;
    const ProgramResult r = RunPausedAt("before-commit", c.program, c.arguments, [&] {
      c.meanwhile();
      there = dir_.Read(c.output);
    });
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir_.Read(c.output), there) << "the file that appeared is kept";
    EXPECT_EQ(dir_.Read(c.source), source) << "the source is kept";
    EXPECT_TRUE(test::TemporaryFiles(dir_.Path()).empty());
  }
}

// The program is stopped with its output complete but not yet named, or
// just created; the source is replaced (a newer version saved under its
// name) or written to in place. The source is never deleted then: a
// replaced one is kept beside the finished output; one written to while it
// was read makes no output, as what was read may mix two versions.
TEST_F(BvxDataSafetyTest, ASourceReplacedOrWrittenToWhileReadIsNeverDeleted) {
  const Bytes original = test::RandomBytes(50000, 16, 5);
  const std::string dir = dir_.Path().string();
  auto replace = [&](const std::string& name) {
    return [this, name] {
      dir_.Write("new-version", "saved meanwhile");
      fs::rename(dir_.Path() / "new-version", dir_.Path() / name);
    };
  };
  // `keep_time`: the last-write time is put back afterwards (as tools that
  // preserve times do); only the change time tells then.
  auto write_in_place = [&](const std::string& name, bool keep_time = false) {
    return [this, name, keep_time] {
      const std::string path = (dir_.Path() / name).string();
      struct stat was {};
      ASSERT_EQ(::stat(path.c_str(), &was), 0);
      Bytes edited = dir_.Read(name);
      edited[100] ^= 1;
      const int fd = ::open(path.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(::pwrite(fd, edited.data(), edited.size(), 0), static_cast<ssize_t>(edited.size()));
      if (keep_time) {
        const struct timespec times[2] = {was.st_atim, was.st_mtim};
        EXPECT_EQ(::futimens(fd, times), 0);
      }
      ::close(fd);
    };
  };
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    bool compressing;
    std::string pause;
    std::string source;
    std::string output;  // that must hold the original afterwards ("" = none may exist)
    std::string err;
    std::function<void()> meanwhile;
  };
  // Paused before the output takes its name (the source is read by then),
  // or just after the output is created (before the source is read).
  const std::string read = "before-commit";
  const std::string unread = "output-created";
  const std::string kept = "was replaced or changed while it was read; not deleted";
  const std::vector<Case> cases = {
      {"bvx, source replaced",
       BVX_PROGRAM,
       {"--rm", "big"},
       true,
       read,
       "big",
       "big.bvx",
       "bvx: big " + kept + "\n",
       replace("big")},
      {"bvx, source written to once read",
       BVX_PROGRAM,
       {"--rm", "big"},
       true,
       read,
       "big",
       "big.bvx",
       "bvx: big " + kept + "\n",
       write_in_place("big")},
      {"bvx, source written to once read, its time put back",
       BVX_PROGRAM,
       {"--rm", "big"},
       true,
       read,
       "big",
       "big.bvx",
       "bvx: big " + kept + "\n",
       write_in_place("big", true)},
      {"bvx, source written to before it was read",
       BVX_PROGRAM,
       {"--rm", "big"},
       true,
       unread,
       "big",
       "",
       "bvx: big: the file changed while it was read\n",
       write_in_place("big")},
      {"bvx -d, .bvx replaced",
       BVX_PROGRAM,
       {"-d", "--rm", "x1.bvx"},
       false,
       read,
       "x1.bvx",
       "big",
       "bvx: x1.bvx " + kept + "\n",
       replace("x1.bvx")},
      {"bvx -d, .bvx written to while it was read",
       BVX_PROGRAM,
       {"-d", "--rm", "x1.bvx"},
       false,
       unread,
       "x1.bvx",
       "",
       "bvx: x1.bvx: the file changed while it was read\n",
       write_in_place("x1.bvx")},
#ifdef BREVOX_PROGRAM
      {"brevox, source replaced",
       BREVOX_PROGRAM,
       {dir + "/big"},
       true,
       read,
       "big",
       "big.bvx",
       "brevox: " + dir + "/big " + kept + ".\n",
       replace("big")},
      {"brevox, source written to before it was read",
       BREVOX_PROGRAM,
       {dir + "/big"},
       true,
       unread,
       "big",
       "",
       "brevox: Cannot compress " + dir + "/big: the file changed while it was read.\n",
       write_in_place("big")},
      {"brevox, .bvx replaced",
       BREVOX_PROGRAM,
       {dir + "/x1.bvx"},
       false,
       read,
       "x1.bvx",
       "big",
       "brevox: " + dir + "/x1.bvx " + kept + ".\n",
       replace("x1.bvx")},
      {"brevox, .bvx written to while it was read",
       BREVOX_PROGRAM,
       {dir + "/x1.bvx"},
       false,
       unread,
       "x1.bvx",
       "",
       "brevox: Cannot decompress " + dir + "/x1.bvx: the file changed while it was read.\n",
       write_in_place("x1.bvx")},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir_.Path())) fs::remove_all(entry.path());
    if (c.compressing) {
      // An old last-write time: a change made now shows even where file
      // times are coarser than the test.
      test::SetLocalMtime(dir_.Write("big", original), 2001, 2, 3);
    } else {
      WriteCompressed("x1.bvx", "big", original);
      test::SetLocalMtime(dir_ / "x1.bvx", 2001, 2, 3);
    }
    Bytes changed_source;
    const ProgramResult r = RunPausedAt(c.pause, c.program, c.arguments, [&] {
      c.meanwhile();
      changed_source = dir_.Read(c.source);
    });
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir_.Read(c.source), changed_source) << "the source as it is now is kept";
    if (c.output.empty()) {
      EXPECT_FALSE(dir_.Exists(c.compressing ? "big.bvx" : "big")) << "no output from two versions";
    } else if (c.compressing) {
      const ProgramResult restored = Bvx({"-d", "-c", c.output});
      EXPECT_EQ(test::ToBytes(restored.out), original);
    } else {
      EXPECT_EQ(dir_.Read(c.output), original);
    }
    EXPECT_TRUE(test::TemporaryFiles(dir_.Path()).empty());
  }
}

// No output replaces another input of its run before that one is read, -f
// or not: a .bvx restoring a file named like another .bvx of the run is
// refused. With two workers the other input may be done (and deleted)
// first; either way both originals can be had back.
TEST_F(BvxDataSafetyTest, AnOutputNeverReplacesAnotherInputOfTheRun) {
  const Bytes first = test::RandomBytes(200000, 8, 6);
  const Bytes second = test::RandomBytes(300000, 256, 7);
  WriteCompressed("a.bvx", "b.bvx", first);
  WriteCompressed("b.bvx", "b", second);
  const Bytes a_bvx = dir_.Read("a.bvx");
  ProgramResult r = Bvx({"-d", "-f", "--rm", "-T", "1", "a.bvx", "b.bvx"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "bvx: b.bvx is an input of this run; not overwritten\n");
  EXPECT_EQ(dir_.Read("a.bvx"), a_bvx);
  EXPECT_EQ(dir_.Read("b"), second);
  EXPECT_FALSE(dir_.Exists("b.bvx"));

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (const auto& entry : fs::directory_iterator(dir_.Path())) fs::remove_all(entry.path());
    dir_.Write("a", first);
    dir_.Write("a.bvx", second);
    r = Bvx({"-f", "--rm", "-T", "2", "a", "a.bvx"});
    EXPECT_TRUE(r.exit_status == 0 || r.err == "bvx: a.bvx is an input of this run; not overwritten\n") << r.err;
    EXPECT_EQ(dir_.Exists("a") ? dir_.Read("a") : test::ToBytes(Bvx({"-d", "-c", "a.bvx"}).out), first);
    EXPECT_EQ(test::ToBytes(Bvx({"-d", "-c", "a.bvx.bvx"}).out), second);
  }
}

// A .bvx from elsewhere chooses the name it is restored under; with a
// stored time in the future it would count as newer than any file of that
// name. Such a file replaces nothing, in any program, -f or not: the file
// there and the .bvx itself are kept, and the refusal says why.
TEST_F(BvxDataSafetyTest, AStoredTimeInTheFutureReplacesNothing) {
  WriteCompressed("cute-cat.bvx", "victim", test::ToBytes("a stranger's bytes"));
  test::BvxFile hostile = test::BvxFile::Parse(dir_.Read("cute-cat.bvx"));
  const std::time_t now = std::time(nullptr);
  for (const DosDateTime stored : {kLatestDosDateTime, ToDosDateTime(now + 3 * 24 * 3600)}) {
    SCOPED_TRACE(DosDateTimeText(stored));
    hostile.time = stored;
    dir_.Write("cute-cat.bvx", hostile.Serialize());
    dir_.Write("victim", "the user's own file");
    test::SetLocalMtime(dir_ / "victim", 2001, 1, 1);
    const auto before = TreeOf(dir_.Path());
    const std::string refusal = "bvx: cute-cat.bvx claims a time in the future (" + DosDateTimeText(stored) +
                                "), and victim exists; not overwritten\n";
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"-d", "cute-cat.bvx"},
                                               {"-d", "-f", "--rm", "cute-cat.bvx"},
                                               {"-d", "-f", "-o", "victim", "cute-cat.bvx"}}) {
      SCOPED_TRACE(arguments[1]);
      const ProgramResult r = Bvx(arguments);
      EXPECT_EQ(r.exit_status, 2);
      EXPECT_EQ(r.err, refusal);
      EXPECT_EQ(TreeOf(dir_.Path()), before);
    }
    EXPECT_THROW(
        try { DecompressFileTo(dir_ / "cute-cat.bvx", dir_ / "victim"); } catch (const brevox::Error& e) {
          EXPECT_NE(std::string(e.what()).find("claims a time in the future"), std::string::npos) << e.what();
          throw;
        },
        brevox::Error);
    EXPECT_EQ(TreeOf(dir_.Path()), before);
#ifdef BREVOX_PROGRAM
    const ProgramResult r = test::RunBrevox({dir_ / "cute-cat.bvx"}, "/");
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "brevox: Existing file victim kept: cute-cat.bvx claims a time in the future!\n");
    EXPECT_EQ(TreeOf(dir_.Path()), before);
#endif
  }
  // Nothing in the way: restored.
  fs::remove(dir_ / "victim");
  ASSERT_EQ(Bvx({"-d", "cute-cat.bvx"}).exit_status, 0);
  EXPECT_EQ(dir_.Read("victim"), test::ToBytes("a stranger's bytes"));
}

// Started with standard input and error (or all three) closed, the
// programs' own files must not take those numbers: the progress line or a
// message would be written into the output.
TEST_F(BvxDataSafetyTest, ClosedStandardDescriptorsNeverReceiveFiles) {
  const Bytes text = test::RandomText(200000, "abcdefgh\n", 12);
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    std::vector<int> closed;
    std::string output;
    bool compressed;
  };
  const std::string dir = dir_.Path().string();
  const std::vector<Case> cases = {
      {"bvx compressing", BVX_PROGRAM, {"--rm", "--progress", "big"}, {0, 2}, "big.bvx", true},
      {"bvx decompressing", BVX_PROGRAM, {"-d", "--rm", "--progress", "big.bvx"}, {0, 2}, "big", false},
#ifdef BREVOX_PROGRAM
      {"brevox compressing", BREVOX_PROGRAM, {dir + "/big"}, {0, 1, 2}, "big.bvx", true},
      {"brevox decompressing", BREVOX_PROGRAM, {dir + "/big.bvx"}, {0, 2}, "big", false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir_.Path())) fs::remove_all(entry.path());
    if (c.compressed) {
      dir_.Write("big", text);
    } else {
      WriteCompressed("big.bvx", "big", text);
    }
    const ProgramResult r = Bvx(
        c.arguments, test::kNoDisplay, {},
        [&c] {
          for (const int fd : c.closed) ::close(fd);
        },
        c.program);
    EXPECT_EQ(r.exit_status, 0);
    const Bytes restored = c.compressed ? test::ToBytes(Bvx({"-d", "-c", c.output}).out) : dir_.Read(c.output);
    EXPECT_EQ(restored, text);
  }
}

// A closed standard output (a program started with >&-) is no place to put
// data: whatever bvx would write there fails, as it would have without the
// null device that takes the number, and so does a full one. A closed
// standard input is no empty file either.
TEST_F(BvxDataSafetyTest, ClosedOrFullStandardStreamsAreErrors) {
  const Bytes text = test::RandomText(30000, "abcdefgh", 15);
  dir_.Write("a.txt", text);
  ASSERT_EQ(Bvx({"a.txt"}).exit_status, 0);
  auto closed = [](int fd) { return [fd] { ::close(fd); }; };
  auto full = [] {
    const int device = ::open("/dev/full", O_WRONLY);
    if (device < 0 || ::dup2(device, 1) < 0) ::_exit(125);
  };
  const std::string no_stdout = "bvx: Cannot write standard output: Bad file descriptor\n";
  struct Case {
    std::vector<std::string> arguments;
    test::ChildSetup setup;
    int exit_status;
    std::string err;
  };
  for (const Case& c : {
           Case{{"-c", "a.txt"}, closed(1), 1, no_stdout},
           Case{{"-dc", "a.txt.bvx"}, closed(1), 1, no_stdout},
           Case{{"-d", "-o", "-", "a.txt.bvx"}, closed(1), 1, no_stdout},
           Case{{"-l", "a.txt.bvx"}, closed(1), 1, no_stdout},
           Case{{"--version"}, closed(1), 1, no_stdout},
           Case{{"-l", "a.txt.bvx"}, full, 1, "bvx: Cannot write standard output: No space left on device\n"},
           Case{{"--help"}, full, 1, "bvx: Cannot write standard output: No space left on device\n"},
           Case{{"-c"}, closed(0), 1, "bvx: Cannot read standard input: Bad file descriptor\n"},
           Case{{"-dc"}, closed(0), 1, "bvx: Cannot read standard input: Bad file descriptor\n"},
           // Nothing to write there: nothing fails.
           Case{{"-tv", "a.txt.bvx"}, closed(1), 0, "bvx: a.txt.bvx: OK\n"},
       }) {
    SCOPED_TRACE(Joined(c.arguments));
    const auto before = TreeOf(dir_.Path());
    const ProgramResult r = Bvx(c.arguments, {}, {}, c.setup);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(TreeOf(dir_.Path()), before);
  }
}

// gzip and xz refuse to remove a file that has other hard links: deleting
// this name leaves the data under the others, and the user likely meant
// otherwise. --rm does the same unless -f; without --rm nothing is deleted,
// so nothing is refused.
TEST_F(BvxDataSafetyTest, FilesWithOtherHardLinksAreNotRemovedWithoutForce) {
  const Bytes text = test::RandomText(30000, "abcdefgh", 16);
  struct Case {
    std::vector<std::string> arguments;
    bool compressing;
    int exit_status;
    std::string err;
    bool source_removed;
  };
  for (const Case& c : {
           Case{{"--rm", "f"},
                true,
                2,
                "bvx: f has 1 other link; --rm would delete only this name -- unchanged (-f compresses it anyway)\n",
                false},
           Case{{"-d", "--rm", "f.bvx"},
                false,
                2,
                "bvx: f.bvx has 1 other link; --rm would delete only this name -- unchanged (-f decompresses it "
                "anyway)\n",
                false},
           Case{{"f"}, true, 0, "", false},
           Case{{"-d", "f.bvx"}, false, 0, "", false},
           Case{{"-f", "--rm", "f"}, true, 0, "", true},
           Case{{"-d", "-f", "--rm", "f.bvx"}, false, 0, "", true},
       }) {
    SCOPED_TRACE(Joined(c.arguments));
    for (const auto& entry : fs::directory_iterator(dir_.Path())) fs::remove_all(entry.path());
    if (c.compressing) {
      dir_.Write("f", text);
    } else {
      WriteCompressed("f.bvx", "f", text);
    }
    const std::string source = c.compressing ? "f" : "f.bvx";
    const std::string output = c.compressing ? "f.bvx" : "f";
    fs::create_hard_link(dir_.Path() / source, dir_.Path() / "other-name");
    const Bytes before = dir_.Read(source);
    const ProgramResult r = Bvx(c.arguments);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir_.Read("other-name"), before);
    EXPECT_NE(dir_.Exists(source), c.source_removed);
    if (c.exit_status == 0) {
      EXPECT_EQ(c.compressing ? test::ToBytes(Bvx({"-dc", output}).out) : dir_.Read(output), text);
    } else {
      EXPECT_FALSE(dir_.Exists(output));
    }
  }
}

// Two spellings of one folder (a link to it, a bind mount of it) name one
// file: two .bvx files restoring the same name there, one under each
// spelling, make one output in a run, also with -f, and also when the first
// is written before the second is looked at (-T 1). A case-insensitive
// folder is the same rule: the second spelling finds the first's file.
TEST_F(BvxDataSafetyTest, TwoSpellingsOfOneFolderNeverGetTwoOutputs) {
  const Bytes first = test::ToBytes("the first original");
  const Bytes second = test::ToBytes("the second original");
  ASSERT_EQ(::mkdir((dir_ / "real").c_str(), 0755), 0);
  fs::create_symlink("real", dir_.Path() / "link");
  ASSERT_EQ(::mkdir((dir_ / "bound").c_str(), 0755), 0);
  const bool bound = ::mount((dir_ / "real").c_str(), (dir_ / "bound").c_str(), nullptr, MS_BIND, nullptr) == 0;
  // Undone however the test ends.
  struct Unmount {
    std::string path;
    ~Unmount() {
      if (!path.empty()) ::umount(path.c_str());
    }
  } const unmount{bound ? dir_ / "bound" : std::string()};
  std::vector<std::string> spellings = {"link"};
  if (bound) {
    spellings.push_back("bound");
  } else {
    std::cout << "bind mounts are not permitted here (" << std::strerror(errno) << "): only the linked folder\n";
  }
  for (const std::string& spelling : spellings) {
    for (const char* threads : {"1", "2"}) {
      SCOPED_TRACE(spelling + " -T " + threads);
      for (const auto& entry : fs::directory_iterator(dir_.Path() / "real")) fs::remove_all(entry.path());
      WriteCompressed("real/x1.bvx", "a", first);
      WriteCompressed("real/x2.bvx", "a", second);
      const ProgramResult r = Bvx({"-d", "-f", "--rm", "-T", threads, "real/x1.bvx", spelling + "/x2.bvx"});
      EXPECT_EQ(r.exit_status, 2) << r.err;
      EXPECT_NE(r.err.find("; not overwritten"), std::string::npos) << r.err;
      const bool first_won = dir_.Read("real/a") == first;
      EXPECT_TRUE(first_won || dir_.Read("real/a") == second);
      EXPECT_NE(dir_.Exists("real/x1.bvx"), first_won) << "only the restored file's .bvx is deleted";
      EXPECT_NE(dir_.Exists("real/x2.bvx"), !first_won);
      EXPECT_TRUE(test::TemporaryFiles(dir_.Path() / "real").empty());
    }
  }
}

// A source's permission bits, set-user-ID and set-group-ID among them, and
// its time go to its output; what the system refuses to set (here every
// fchmod and every time, refused by a system call filter) is an error: the
// output is kept, complete, and so is the source.
TEST_F(BvxDataSafetyTest, PermissionsAndTimesThatCannotBeSetAreReported) {
  const Bytes text = test::RandomText(30000, "abcdefgh", 17);
  const std::string path = dir_.Write("a.txt", text);
  test::SetLocalMtime(path, 2012, 3, 4);
  ASSERT_EQ(::chmod(path.c_str(), 06755), 0);
  ProgramResult r = Bvx({"--rm", "a.txt"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(test::PermissionsOf(dir_ / "a.txt.bvx"), 06755u);
  r = Bvx({"-d", "a.txt.bvx"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(test::PermissionsOf(dir_ / "a.txt"), 06755u) << "set-user-ID and set-group-ID bits kept both ways";
  EXPECT_EQ(test::MtimeOf(dir_ / "a.txt"), test::MtimeOf(dir_ / "a.txt.bvx"));
  fs::remove(dir_.Path() / "a.txt");

  if (kAuditArch == 0) GTEST_SKIP() << "no system call filter for this architecture in the test";
  // The calls that set permission bits or times fail with EPERM.
  auto refusing = [](std::vector<long> calls) {
    return [calls] {
      std::vector<sock_filter> program = {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      };
      for (const long call : calls) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
      }
      program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
      const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
      if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        ::_exit(125);
      }
    };
  };
  const auto no_chmod = refusing({SYS_fchmod, SYS_fchmodat});
  const auto no_times = refusing({SYS_utimensat});
  const std::string mode = "cannot set the permission bits: Operation not permitted";
  const std::string time = "cannot set the last-write time: Operation not permitted";
  struct Case {
    std::vector<std::string> arguments;
    test::ChildSetup setup;
    std::string err;
    std::string source;
    std::string output;
  };
  for (const Case& c : {
           Case{{"-d", "--rm", "a.txt.bvx"},
                no_chmod,
                "bvx: a.txt: " + mode + "; it is complete, and a.txt.bvx is kept\n",
                "a.txt.bvx",
                "a.txt"},
           Case{{"-d", "--rm", "a.txt.bvx"},
                no_times,
                "bvx: a.txt: " + time + "; it is complete, and a.txt.bvx is kept\n",
                "a.txt.bvx",
                "a.txt"},
           Case{{"--rm", "a.txt"},
                no_chmod,
                "bvx: a.txt.bvx: " + mode + "; it is complete, and a.txt is kept\n",
                "a.txt",
                "a.txt.bvx"},
       }) {
    SCOPED_TRACE(c.err);
    // Each case's source is the one before's output.
    fs::remove(dir_.Path() / c.output);
    const Bytes source = dir_.Read(c.source);
    r = Bvx(c.arguments, {}, {}, c.setup);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir_.Read(c.source), source);
    const Bytes restored = c.output == "a.txt" ? dir_.Read("a.txt") : test::ToBytes(Bvx({"-dc", c.output}).out);
    EXPECT_EQ(restored, text);
    EXPECT_TRUE(test::TemporaryFiles(dir_.Path()).empty());
  }

  // A set-user-ID file of another owner, compressed by a user who cannot
  // give the copy that owner: the copy is that user's, without the bit
  // (it would run with that user's rights), and that is said.
  fs::permissions(dir_.Path(), fs::perms::all);
  fs::remove(dir_.Path() / "a.txt.bvx");
  ASSERT_EQ(::chmod(path.c_str(), 04755), 0);
  const test::ProgramForAnyUser bvx(BVX_PROGRAM);
  r = Bvx({"a.txt"}, {}, {}, test::BecomeNobody, bvx.Path());
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err,
            "bvx: a.txt.bvx: cannot keep the set-user-ID bit: the owner could not be given; it is complete, and "
            "a.txt is kept\n");
  EXPECT_EQ(test::PermissionsOf(dir_ / "a.txt.bvx"), 0755u);
  EXPECT_EQ(test::ToBytes(Bvx({"-dc", "a.txt.bvx"}).out), text);
}

// A password file that is also an input is refused before anything is
// read: --rm would delete the only copy of the key, and from standard input
// the key reader would take data that belongs to the input.
TEST_F(BvxDataSafetyTest, APasswordFileThatIsAlsoAnInputIsRefused) {
  dir_.Write("secret.txt", "hunter2\nsecret data\n");
  fs::create_symlink("secret.txt", dir_.Path() / "link");
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
    test::ChildSetup setup = {};
  };
  const std::vector<Case> cases = {
      {{"--scramble", "--rm", "--password-file", "secret.txt", "secret.txt"},
       "bvx: secret.txt: the password file is also an input\n"},
      {{"--scramble", "--rm", "--password-file", "link", "other", "secret.txt"},
       "bvx: link: the password file is also an input\n"},
      {{"--scramble", "-c", "--password-file", "/dev/stdin"},
       "bvx: /dev/stdin: the password file is also an input\n",
       [] {
         // Standard input a pipe holding a password line and data.
         int fds[2];
         if (::pipe(fds) != 0 || ::write(fds[1], "pw\n1\n2\n", 7) != 7 || ::dup2(fds[0], 0) < 0) ::_exit(125);
         ::close(fds[1]);
       }},
  };
  dir_.Write("other", "another file");
  const auto before = TreeOf(dir_.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const ProgramResult r = Bvx(c.arguments, {}, {}, c.setup);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(TreeOf(dir_.Path()), before);
  }
  // Nor does an output replace it, -f or not.
  dir_.Write("other.bvx", "pw\n");
  const ProgramResult r = Bvx({"--scramble", "-f", "--password-file", "other.bvx", "other"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "bvx: other.bvx is an input of this run; not overwritten\n");
  EXPECT_EQ(dir_.Read("other.bvx"), test::ToBytes("pw\n"));
}

// Outputs that alias an input, or one output for several inputs, are
// refused before anything is written.
TEST_F(BvxDataSafetyTest, OutputsThatCannotHoldTheirInputsAreRefused) {
  dir_.Write("a", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
  dir_.Write("b", "another file");
  dir_.Write("tree/one", "first file in a folder");
  dir_.Write("tree/two", "second file in a folder");
  ASSERT_EQ(Bvx({"-k", "tree/one", "tree/two", "b"}).exit_status, 0);
  // Standard input or output opened on a file of the folder, as the shell's
  // "<", ">>" and "1<>" do.
  auto on = [](int fd, const char* file, int flags) {
    return [=] {
      const int opened = ::open(file, flags);
      if (opened < 0 || ::dup2(opened, fd) < 0) ::_exit(125);
    };
  };
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
    test::ChildSetup redirect = {};
  };
  const std::vector<Case> cases = {
      {{"-c", "a"}, "bvx: a: standard output is the input itself\n", on(1, "a", O_WRONLY | O_APPEND)},
      {{"-f", "-c", "a"}, "bvx: a: standard output is the input itself\n", on(1, "a", O_RDWR)},
      {{"-d", "-c", "b.bvx"}, "bvx: b.bvx: standard output is the input itself\n", on(1, "b.bvx", O_WRONLY | O_APPEND)},
      {{"-c", "-"},
       "bvx: standard input: standard output is the input itself\n",
       [on] {
         on(0, "a", O_RDONLY)();
         on(1, "a", O_RDWR)();
       }},
      {{"-f", "-o", "a", "-"},
       "bvx: standard input: the output would replace the input itself\n",
       on(0, "a", O_RDONLY)},
      {{"-d", "-c", "tree/one.bvx", "b.bvx"},
       "bvx: b.bvx: standard output is the input itself\n",
       on(1, "b.bvx", O_WRONLY | O_APPEND)},
      {{"-f", "--rm", "-o", "a", "a"}, "bvx: a: the output would replace the input itself\n"},
      {{"-d", "-f", "--rm", "-o", "b.bvx", "b.bvx"}, "bvx: b.bvx: the output would replace the input itself\n"},
      {{"-r", "-f", "--rm", "-o", "out.bvx", "tree"}, "bvx: -o takes a single input file (2 given)\n"},
      {{"-d", "-r", "-f", "--rm", "-o", "out", "tree"}, "bvx: -o takes a single input file (2 given)\n"},
      {{"-c", "a", "b"}, "bvx: -c takes a single input file when compressing (a .bvx file holds one file)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[c.arguments.size() - 1] + " " + c.arguments[0]);
    const auto before = TreeOf(dir_.Path());
    const ProgramResult r = Bvx(c.arguments, {}, {}, c.redirect);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(TreeOf(dir_.Path()), before);
  }
}

// What stands at a path, as lstat says: "<chr>", "<blk>", "<fifo>",
// "<link>", "<dir>", or the bytes of a regular file.
Bytes EntryAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return test::ToBytes("<none>");
  if (S_ISCHR(st.st_mode)) return test::ToBytes("<chr>");
  if (S_ISBLK(st.st_mode)) return test::ToBytes("<blk>");
  if (S_ISFIFO(st.st_mode)) return test::ToBytes("<fifo>");
  if (S_ISLNK(st.st_mode)) return test::ToBytes("<link>");
  if (S_ISDIR(st.st_mode)) return test::ToBytes("<dir>");
  return test::ReadWholeFile(path);
}

// A device is written into only where -o names it, never replaced, and the
// source stays (the device keeps no copy); so is a FIFO that -o names. At a
// name bvx chose a device is neither written into nor replaced, even with
// -f, and a link there is a file like any other. Other non-regular files are
// replaced only with -f, and a folder not even then. Compressed data goes to
// a terminal only with -f.
TEST_F(BvxDataSafetyTest, DevicesAreWrittenIntoAndFifosKept) {
  const Bytes text = test::RandomBytes(30000, 8, 6);
  dir_.Write("a.txt", text);
  dir_.Write("b.txt", text);
  ASSERT_EQ(::mknod((dir_ / "mynull").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  // Never opened: bvx must refuse it by its kind alone.
  ASSERT_EQ(::mknod((dir_ / "disk").c_str(), S_IFBLK | 0600, makedev(7, 255)), 0);
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir((dir_ / "folder").c_str(), 0755), 0);
  fs::create_symlink(dir_ / "mynull", dir_.Path() / "b.txt.bvx");
  ASSERT_EQ(Bvx({"-k", "a.txt"}).exit_status, 0);
  WriteCompressed("null.bvx", "mynull", text);
  WriteCompressed("disk.bvx", "disk", text);
  WriteCompressed("pipe.bvx", "pipe", text);
  const Bytes compressed = dir_.Read("a.txt.bvx");

  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
    std::string err;
  };
  const std::string kept = " is kept: --rm deletes a source only once a file holds its output\n";
  for (const Case& c : {
           Case{{"-f", "--rm", "-o", "mynull", "a.txt"}, 0, "bvx: a.txt" + kept},
           Case{{"-d", "-f", "--rm", "-o", "mynull", "a.txt.bvx"}, 0, "bvx: a.txt.bvx" + kept},
           Case{{"-o", "folder", "a.txt"}, 2, "bvx: folder is a directory; not overwritten\n"},
           Case{{"-f", "-o", "folder", "a.txt"}, 2, "bvx: folder is a directory; not overwritten\n"},
           Case{{"-d", "-f", "-o", "folder", "a.txt.bvx"}, 2, "bvx: folder is a directory; not overwritten\n"},
           Case{{"-d", "null.bvx"}, 2, "bvx: mynull is a device; not overwritten\n"},
           Case{{"-d", "-f", "--rm", "null.bvx"}, 2, "bvx: mynull is a device; not overwritten\n"},
           Case{{"-d", "-f", "--rm", "disk.bvx"}, 2, "bvx: disk is a device; not overwritten\n"},
           Case{
               {"-d", "pipe.bvx"}, 2, "bvx: pipe exists and is not a regular file; not overwritten (-f replaces it)\n"},
           Case{{"--rm", "b.txt"}, 2, "bvx: b.txt.bvx already exists; not overwritten\n"},
       }) {
    SCOPED_TRACE(Joined(c.arguments));
    const auto before = TreeOf(dir_.Path());
    const ProgramResult r = Bvx(c.arguments);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(TreeOf(dir_.Path()), before);
    EXPECT_EQ(EntryAt(dir_ / "mynull"), test::ToBytes("<chr>"));
    EXPECT_EQ(EntryAt(dir_ / "disk"), test::ToBytes("<blk>"));
  }

  // With -f, a link at a name bvx chose is replaced like a file (the
  // device it led to is left alone), and the source then goes.
  ProgramResult r = Bvx({"-f", "--rm", "b.txt"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir_.Path() / "b.txt.bvx")));
  EXPECT_EQ(test::ToBytes(Bvx({"-dc", "b.txt.bvx"}).out), text);
  EXPECT_FALSE(dir_.Exists("b.txt"));
  EXPECT_EQ(EntryAt(dir_ / "mynull"), test::ToBytes("<chr>"));

  // A FIFO named by -o is written into: its reader gets the output, and
  // the source is kept, as for a device.
  Bytes through_fifo;
  std::thread reader([&] { through_fifo = test::ReadWholeFile(dir_ / "pipe"); });
  r = Bvx({"--rm", "-o", "pipe", "a.txt"});
  // Should bvx never have opened the FIFO, the reader still waits: a
  // writer that closes at once lets it go.
  if (const int unblock = ::open((dir_ / "pipe").c_str(), O_WRONLY | O_NONBLOCK); unblock >= 0) ::close(unblock);
  reader.join();
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "bvx: a.txt" + kept);
  EXPECT_TRUE(dir_.Exists("a.txt"));
  EXPECT_TRUE(IsFifo(dir_ / "pipe"));
  EXPECT_EQ(through_fifo, compressed);

  // At a name bvx chose, a FIFO is no file to replace without -f.
  ASSERT_EQ(::mkfifo((dir_ / "c.txt.bvx").c_str(), 0644), 0);
  dir_.Write("c.txt", text);
  r = Bvx({"c.txt"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "bvx: c.txt.bvx exists and is not a regular file; not overwritten (-f replaces it)\n");
  EXPECT_TRUE(IsFifo(dir_ / "c.txt.bvx"));

  // A terminal's device: refused without -f, written into with it (this
  // one, in raw mode, shows every byte it got).
  const PseudoTerminal terminal;
  ASSERT_TRUE(terminal.Opened() && terminal.MakeRaw());
  r = Bvx({"-o", terminal.SlavePath(), "a.txt"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "bvx: compressed data not written to a terminal; use -f to force it\n");
  Bytes through_terminal;
  std::thread listener([&] { through_terminal = terminal.Read(compressed.size()); });
  r = Bvx({"-f", "-o", terminal.SlavePath(), "a.txt"});
  listener.join();
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(through_terminal, compressed);
  EXPECT_EQ(EntryAt(terminal.SlavePath()), test::ToBytes("<chr>"));
}

// A loop device over a file of this test, with a node of its own in the
// test's folder; where the system gives none (no loop driver, no right to
// it), Why() says so.
class LoopDevice {
 public:
  LoopDevice(const std::string& node, const std::string& backing, std::size_t size) {
    const int file = ::open(backing.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0 || ::ftruncate(file, static_cast<off_t>(size)) != 0) {
      why_ = "cannot make its backing file";
      return;
    }
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
      why_ = std::string("no loop devices here (/dev/loop-control: ") + std::strerror(errno) + ")";
      ::close(file);
      return;
    }
    // Another process may take the free device first: then the next one.
    for (int attempt = 0; attempt < 20 && fd_ < 0; ++attempt) {
      const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
      if (number < 0) break;
      ::unlink(node.c_str());
      if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(7, static_cast<unsigned>(number))) != 0) break;
      const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
      if (fd >= 0 && ::ioctl(fd, LOOP_SET_FD, file) == 0) {
        fd_ = fd;
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
    if (fd_ < 0) why_ = std::string("no loop device could be attached: ") + std::strerror(errno);
    ::close(control);
    ::close(file);
  }
  ~LoopDevice() {
    if (fd_ < 0) return;
    ::ioctl(fd_, LOOP_CLR_FD, 0);
    ::close(fd_);
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& Why() const { return why_; }
  // The first `count` bytes the device holds.
  Bytes Start(std::size_t count) const {
    Bytes bytes(count);
    return ::pread(fd_, bytes.data(), count, 0) == static_cast<ssize_t>(count) ? bytes : Bytes{};
  }

 private:
  int fd_ = -1;
  std::string why_;
};

// A disk that -o names is written into, like a character device, with or
// without -f, and synced: an output larger than the disk is an error, and
// the node is never replaced by a file (bvx -f -o /dev/sdb must never turn
// the disk's node into a regular file).
TEST_F(BvxDataSafetyTest, DisksAreWrittenIntoNeverReplaced) {
  const std::size_t disk_size = 256 * 1024;
  const LoopDevice disk(dir_ / "disk", dir_ / "disk.img", disk_size);
  if (!disk.Why().empty()) GTEST_SKIP() << disk.Why();
  const Bytes text = test::RandomText(60000, "abcdefgh", 13);
  dir_.Write("a.txt", text);
  ASSERT_EQ(Bvx({"-k", "a.txt"}).exit_status, 0);
  const Bytes compressed = dir_.Read("a.txt.bvx");
  // Larger than the disk however it is compressed.
  dir_.Write("big", test::RandomBytes(disk_size + 4096, 256, 14));

  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
    std::string err;
    const Bytes* written;  // what the disk then starts with
    std::string source;    // kept
  };
  const std::string kept = " is kept: --rm deletes a source only once a file holds its output\n";
  for (const Case& c : {
           Case{{"-o", "disk", "a.txt"}, 0, "", &compressed, "a.txt"},
           Case{{"-d", "-o", "disk", "a.txt.bvx"}, 0, "", &text, "a.txt.bvx"},
           Case{{"-f", "--rm", "-o", "disk", "a.txt"}, 0, "bvx: a.txt" + kept, &compressed, "a.txt"},
           Case{{"-o", "disk", "big"}, 1, "bvx: Cannot write disk: No space left on device\n", nullptr, "big"},
       }) {
    SCOPED_TRACE(c.arguments[c.arguments.size() - 1] + " " + c.arguments[0]);
    const Bytes source = dir_.Read(c.source);
    const ProgramResult r = Bvx(c.arguments);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(EntryAt(dir_ / "disk"), test::ToBytes("<blk>"));
    EXPECT_EQ(dir_.Read(c.source), source);
    if (c.written != nullptr) {
      EXPECT_EQ(disk.Start(c.written->size()), *c.written);
    }
    EXPECT_TRUE(test::TemporaryFiles(dir_.Path()).empty());
  }
}

// The tests run as root, whose threads no limit stops; as another user with
// a limit of one process, every extra thread is refused: the run goes on
// with fewer workers and completes.
TEST_F(BvxDataSafetyTest, ThreadsTheSystemRefusesMeanFewerWorkers) {
  fs::permissions(dir_.Path(), fs::perms::all);
  for (int i = 0; i < 6; ++i) dir_.Write("work/file" + std::to_string(i), test::RandomText(20000, "abc", i));
  fs::permissions(dir_.Path() / "work", fs::perms::all);
  // (LeakSanitizer, in a sanitizer build, needs a thread of its own.)
  const test::ProgramForAnyUser bvx(BVX_PROGRAM);
  const ProgramResult r = Bvx(
      {"-T", "8", "-r", "work"}, {"ASAN_OPTIONS=detect_leaks=0"}, {},
      [] {
        const struct rlimit one { 1, 1 };
        if (::setrlimit(RLIMIT_NPROC, &one) != 0) ::_exit(125);
        test::BecomeNobody();
      },
      bvx.Path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(dir_.Exists("work/file" + std::to_string(i) + ".bvx")) << i;
  EXPECT_TRUE(test::TemporaryFiles(dir_.Path() / "work").empty());
}

// Too little memory for the workers asked for inside one large file is an
// error for that file, with nothing left behind, not a crash. (Not in a
// sanitizer build, which cannot start under an address-space limit.)
TEST_F(BvxDataSafetyTest, RunningOutOfMemoryIsAnErrorNotACrash) {
  if (BREVOX_SANITIZED) GTEST_SKIP() << "an address-space limit stops the sanitizers' start-up";
  const Bytes original = test::RandomBytes(3000000, 256, 8);
  dir_.Write("big", original);
  const ProgramResult r = Bvx({"--rm", "-T", "1024", "big"}, {}, {}, [] {
    const struct rlimit limit { 300u << 20, 300u << 20 };
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "bvx: big: out of memory\n");
  EXPECT_EQ(dir_.Read("big"), original);
  EXPECT_FALSE(dir_.Exists("big.bvx"));
  EXPECT_TRUE(test::TemporaryFiles(dir_.Path()).empty());
}

// -r reports a folder it cannot read by its path and does the rest.
TEST_F(BvxDataSafetyTest, UnreadableFoldersAreReportedAndTheRestDone) {
  fs::permissions(dir_.Path(), fs::perms::all);
  dir_.Write("tree/a", "readable file one");
  dir_.Write("tree/locked/b", "in a folder only root may read");
  dir_.Write("tree/z", "readable file two");
  fs::permissions(dir_.Path() / "tree", fs::perms::all);
  fs::permissions(dir_.Path() / "tree/locked", fs::perms::owner_all);
  const test::ProgramForAnyUser bvx(BVX_PROGRAM);
  const ProgramResult r = Bvx({"-r", "tree"}, {}, {}, test::BecomeNobody, bvx.Path());
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "bvx: tree/locked: Permission denied\n");
  EXPECT_TRUE(dir_.Exists("tree/a.bvx"));
  EXPECT_TRUE(dir_.Exists("tree/z.bvx"));
  EXPECT_FALSE(dir_.Exists("tree/locked/b.bvx"));
}

// Standard input that is a file is read where it stands, from its current
// offset; FIFOs, /dev/stdin and password files that are FIFOs work.
TEST_F(BvxDataSafetyTest, StreamsAndFilesAsInputs) {
  const Bytes text = test::RandomText(40000, "abcdefgh", 9);
  const std::string path = dir_.Write("a.txt", text);

  ProgramResult r = Bvx({"-c"}, {}, {}, [path] {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || ::dup2(fd, 0) < 0 || ::lseek(0, 100, SEEK_SET) != 100) ::_exit(125);
  });
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(test::ToBytes(Bvx({"-dc"}, {}, r.out).out), Bytes(text.begin() + 100, text.end()));
  // A name of a descriptor (here a link to /proc/self/fd/0, as /dev/stdin
  // is) stands for the stream: --rm leaves it, like any stream.
  fs::create_symlink("/proc/self/fd/0", dir_.Path() / "stdin-link");
  r = Bvx({"--rm", "-o", "via-link.bvx", "stdin-link"}, {}, {}, [path] {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || ::dup2(fd, 0) < 0) ::_exit(125);
  });
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_.Path() / "stdin-link")));
  EXPECT_EQ(test::ToBytes(Bvx({"-dc", "via-link.bvx"}).out), text);
  // Without -c or -o its output has no folder to go beside it (for
  // /dev/stdin that would be /dev, under a name a .bvx header chose).
  const auto before = TreeOf(dir_.Path());
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"stdin-link"}, {"-d", "stdin-link"}}) {
    r = Bvx(arguments, {}, {}, [&] {
      const std::string file = (dir_.Path() / (arguments.size() == 1 ? "a.txt" : "via-link.bvx")).string();
      const int fd = ::open(file.c_str(), O_RDONLY);
      if (fd < 0 || ::dup2(fd, 0) < 0) ::_exit(125);
    });
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "bvx: stdin-link names an open descriptor, not a file in a folder: give -c or -o\n");
  }
  EXPECT_EQ(TreeOf(dir_.Path()), before);
  // Past its end nothing is left: an empty input, skipped, nothing written.
  r = Bvx({"-c"}, {}, {}, [path] {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || ::dup2(fd, 0) < 0 || ::lseek(0, 50000, SEEK_SET) != 50000) ::_exit(125);
  });
  EXPECT_EQ(r.exit_status, 2) << r.err;
  EXPECT_EQ(r.out, "");

  r = Bvx({"-c", "/dev/stdin"}, {}, std::string(text.begin(), text.end()));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(test::ToBytes(Bvx({"-dc"}, {}, r.out).out), text);

  // A FIFO to compress, and a FIFO holding the password.
  ASSERT_EQ(::mkfifo((dir_ / "in").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir_ / "pw").c_str(), 0600), 0);
  std::thread writer([&] {
    test::TempDir::WriteFile(dir_ / "pw", test::ToBytes("secret\n"));
    test::TempDir::WriteFile(dir_ / "in", text);
  });
  r = Bvx({"--rm", "--scramble", "--password-file", "pw", "in"});
  writer.join();
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(IsFifo(dir_ / "in")) << "a FIFO is no source to delete";
  EXPECT_EQ(test::BvxFile::Parse(dir_.Read("in.bvx")).name, "in");
  r = Bvx({"-dc", "in.bvx"}, {"BVX_PASSWORD=secret"});
  EXPECT_EQ(test::ToBytes(r.out), text) << r.err;

  // A FIFO to test or decompress is read as it comes: its time moves with
  // every write into it, which is no change of a file being read.
  ASSERT_EQ(Bvx({"-o", "plain.bvx", "a.txt"}).exit_status, 0);
  const Bytes compressed = dir_.Read("plain.bvx");
  ASSERT_EQ(::mkfifo((dir_ / "packed").c_str(), 0644), 0);
  fs::remove(dir_.Path() / "a.txt");
  struct FifoCase {
    std::vector<std::string> arguments;
    std::string err;
    std::string restored;  // "" for standard output
  };
  for (const FifoCase& c :
       {FifoCase{{"-tv", "packed"}, "bvx: packed: OK\n", ""}, FifoCase{{"-dc", "packed"}, "", "-"},
        FifoCase{{"-d", "-o", "out", "packed"}, "", "out"}, FifoCase{{"-d", "--rm", "packed"}, "", "a.txt"}}) {
    SCOPED_TRACE(Joined(c.arguments));
    std::thread feeder([&] {
      // Slowly, so that reading meets the FIFO's time moving.
      const int fd = ::open((dir_ / "packed").c_str(), O_WRONLY);
      for (std::size_t at = 0; fd >= 0 && at < compressed.size(); at += 4096) {
        const std::size_t count = std::min<std::size_t>(4096, compressed.size() - at);
        if (::write(fd, compressed.data() + at, count) != static_cast<ssize_t>(count)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (fd >= 0) ::close(fd);
    });
    r = Bvx(c.arguments);
    feeder.join();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
    if (c.restored == "-") {
      EXPECT_EQ(test::ToBytes(r.out), text);
    } else if (!c.restored.empty()) {
      EXPECT_EQ(dir_.Read(c.restored), text);
    }
    EXPECT_TRUE(IsFifo(dir_ / "packed")) << "a FIFO is no source to delete";
  }

  // Compressed data is not read from a terminal.
  r = Bvx({"-d"}, {}, {}, [] {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) ::_exit(125);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0 || ::dup2(slave, 0) < 0) ::_exit(125);
  });
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "bvx: compressed data not read from a terminal; use -f to force it\n");
}

// A signal at the password prompt leaves the terminal as it found it (echo
// on), and the interrupt message starts on a line of its own after a
// progress line.
TEST_F(BvxDataSafetyTest, SignalsLeaveTheTerminalAndTheLastLineTidy) {
  dir_.Write("a.txt", test::RandomText(40000, "abcdefgh", 10));

  const PseudoTerminal terminal;
  ASSERT_TRUE(terminal.Opened());
  ASSERT_TRUE(terminal.Echo());
  {
    // The terminal becomes the program's own (its session has no other).
    test::StartedProgram program(BVX_PROGRAM, {"--scramble", "a.txt"}, dir_.Path().string(), {"BVX_PASSWORD"},
                                 [slave_path = terminal.SlavePath()] {
                                   const int fd = ::open(slave_path.c_str(), O_RDWR);
                                   if (fd < 0) ::_exit(125);
                                 });
    ASSERT_TRUE(WaitFor([&] { return !terminal.Echo(); })) << "the prompt never switched echo off";
    ::kill(program.Pid(), SIGINT);
    const ProgramResult r = program.Wait();
    EXPECT_EQ(r.signal, SIGINT);
  }
  EXPECT_TRUE(terminal.Echo()) << "echo is back on";

  test::StartedProgram program(BVX_PROGRAM, {"--progress", "a.txt"}, dir_.Path().string(),
                               {"BVX_PASSWORD", "BREVOX_TEST_PAUSE=before-commit"});
  ASSERT_TRUE(test::WaitUntilPaused(program));
  const ProgramResult r = test::SignalAndContinue(program, SIGINT);
  EXPECT_EQ(r.signal, SIGINT);
  ASSERT_GT(r.err.size(), 20u);
  EXPECT_EQ(r.err.rfind("\rbvx: a.txt: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - 19), "\nbvx: interrupted.\n");
  EXPECT_FALSE(dir_.Exists("a.txt.bvx"));
}

// ^\ and ^Z at the password prompt, typed on the terminal as a user types
// them: ^\ ends the program as ^C does, with echo back on; ^Z gives the
// shell its terminal as it was (echo on) while stopped, and fg brings the
// prompt back with echo off again, so no part of the password is ever shown.
TEST_F(BvxDataSafetyTest, JobControlAtThePasswordPromptNeverShowsThePassword) {
  dir_.Write("a.txt", test::RandomText(40000, "abcdefgh", 13));
  const PseudoTerminal terminal;
  ASSERT_TRUE(terminal.Opened());
  const int master = terminal.Master();
  const auto echo = [&terminal] { return terminal.Echo(); };
  const auto type = [master](const std::string& keys) {
    ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  };
  // All the terminal showed so far.
  std::string shown;
  const auto read_screen = [master, &shown] {
    char buffer[4096];
    const int flags = ::fcntl(master, F_GETFL);
    ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
      shown.append(buffer, static_cast<std::size_t>(got));
    ::fcntl(master, F_SETFL, flags);
    return shown;
  };
  // The terminal becomes the session's own; bvx runs as a job of its own in
  // the foreground, its parent staying behind as a shell does (a job whose
  // group has no parent in the session would not stop at ^Z).
  const test::ChildSetup as_a_job = [slave_path = terminal.SlavePath()] {
    const int fd = ::open(slave_path.c_str(), O_RDWR);
    const struct rlimit no_core { 0, 0 };
    if (fd < 0 || ::setrlimit(RLIMIT_CORE, &no_core) != 0) ::_exit(125);
    const pid_t job = ::fork();
    if (job < 0) ::_exit(125);
    if (job == 0) {
      ::signal(SIGTTOU, SIG_IGN);
      if (::setpgid(0, 0) != 0 || ::tcsetpgrp(fd, ::getpid()) != 0) ::_exit(125);
      ::signal(SIGTTOU, SIG_DFL);
      return;
    }
    int status = 0;
    while (::waitpid(job, &status, 0) < 0) {}
    if (WIFSIGNALED(status)) ::_exit(128 + WTERMSIG(status));
    ::_exit(WEXITSTATUS(status));
  };
  const auto job_state = [master] {
    const pid_t job = ::tcgetpgrp(master);
    std::ifstream stat("/proc/" + std::to_string(job) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
  };

  {
    test::StartedProgram program(BVX_PROGRAM, {"--scramble", "a.txt"}, dir_.Path().string(), {"BVX_PASSWORD"},
                                 as_a_job);
    ASSERT_TRUE(WaitFor([&] { return !echo(); })) << "the prompt never switched echo off";
    type("sec");
    type("\x1A");  // ^Z
    ASSERT_TRUE(WaitFor([&] { return job_state() == 'T'; })) << "not stopped";
    EXPECT_TRUE(echo()) << "the shell gets its terminal back as it was";
    ::kill(-::tcgetpgrp(master), SIGCONT);  // fg
    ASSERT_TRUE(WaitFor([&] {
      return !echo() && read_screen().find("Password: ") != read_screen().rfind("Password: ");
    })) << "echo off and the prompt shown again after fg: "
        << shown;
    // The terminal dropped the line typed before ^Z, as it does for every
    // key that sends a signal: the password is typed again.
    type("secret\n");
    ASSERT_TRUE(WaitFor([&] { return read_screen().find("Retype password: ") != std::string::npos; })) << shown;
    type("secret\n");
    const ProgramResult r = program.Wait();
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(echo());
    read_screen();
    EXPECT_EQ(shown.find("sec"), std::string::npos) << shown;
    EXPECT_EQ(test::ToBytes(Bvx({"-dc", "a.txt.bvx"}, {"BVX_PASSWORD=secret"}).out), dir_.Read("a.txt"));
  }
  {
    test::StartedProgram program(BVX_PROGRAM, {"--scramble", "-f", "a.txt"}, dir_.Path().string(), {"BVX_PASSWORD"},
                                 as_a_job);
    ASSERT_TRUE(WaitFor([&] { return !echo(); })) << "the prompt never switched echo off";
    type("\x1C");  // ^\, SIGQUIT
    const ProgramResult r = program.Wait();
    EXPECT_EQ(r.exit_status, 128 + SIGQUIT) << r.err;
    EXPECT_EQ(r.err, "bvx: interrupted.\n");
    EXPECT_TRUE(echo()) << "echo is back on";
  }
}

// A run killed while writing (SIGKILL: no handler runs) leaves its
// temporary file. A later run writing into that folder removes it once it
// is a day old and no process holds it, and says so; a file another run is
// still writing stays, and that run ends well.
TEST_F(BvxDataSafetyTest, LeftoversOfKilledRunsAreRemovedLater) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
    dir_.Write(name, test::RandomText(30000, "abcd", 14));
  }
  // Outputs under hidden temporary names: what a run killed on a file
  // system that cannot leave a file unnamed leaves behind.
  const std::vector<std::string> environment = {"BVX_PASSWORD", "BREVOX_TEST_PAUSE=output-created",
                                                "BREVOX_TEST_NAMED_OUTPUTS=1"};
  {
    test::StartedProgram killed(BVX_PROGRAM, {"a.txt"}, dir_.Path().string(), environment);
    ASSERT_TRUE(test::WaitUntilPaused(killed));
    ::kill(killed.Pid(), SIGKILL);
    EXPECT_EQ(killed.Wait().signal, SIGKILL);
  }
  const std::vector<std::string> left = test::TemporaryFiles(dir_.Path());
  ASSERT_EQ(left.size(), 1u);
  test::StartedProgram living(BVX_PROGRAM, {"c.txt"}, dir_.Path().string(), environment);
  ASSERT_TRUE(test::WaitUntilPaused(living));
  ASSERT_EQ(test::TemporaryFiles(dir_.Path()).size(), 2u);

  // Today the file is too young to tell from a live writer's.
  ProgramResult r = Bvx({"b.txt"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::TemporaryFiles(dir_.Path()).size(), 2u);

  const std::string a_day_on = "BREVOX_TEST_CLOCK_OFFSET=" + std::to_string(25 * 3600);
  r = Bvx({"-T", "2", "-f", "b.txt", "d.txt"}, {a_day_on});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "bvx: removed 1 temporary file that killed runs left in . over a day ago, open in no process: " +
                       left[0] + "\n")
      << "said once";
  std::vector<std::string> now_left = test::TemporaryFiles(dir_.Path());
  ASSERT_EQ(now_left.size(), 1u);
  EXPECT_NE(now_left[0], left[0]) << "the living writer's file stays";

  ::kill(living.Pid(), SIGCONT);
  r = living.Wait();
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(test::ToBytes(Bvx({"-dc", "c.txt.bvx"}).out), dir_.Read("c.txt"));
  EXPECT_TRUE(test::TemporaryFiles(dir_.Path()).empty());

#ifdef BREVOX_PROGRAM
  {
    test::StartedProgram killed(BREVOX_PROGRAM, {"a.txt"}, dir_.Path().string(),
                                {"BREVOX_TEST_PAUSE=output-created", "BREVOX_TEST_NAMED_OUTPUTS=1"});
    ASSERT_TRUE(test::WaitUntilPaused(killed));
    ::kill(killed.Pid(), SIGKILL);
    killed.Wait();
  }
  ASSERT_EQ(test::TemporaryFiles(dir_.Path()).size(), 1u);
  std::vector<std::string> brevox_environment = test::kNoDisplay;
  brevox_environment.push_back(a_day_on);
  r = test::RunProgram(BREVOX_PROGRAM, {dir_ / "e.txt"}, "/", brevox_environment);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "brevox: 1 leftover temporary file(s) deleted!\n");
  EXPECT_TRUE(test::TemporaryFiles(dir_.Path()).empty());
  EXPECT_TRUE(dir_.Exists("a.txt")) << "the killed run's source stays";
#endif
}

// Smaller promises of the command line.
TEST_F(BvxDataSafetyTest, CommandLineDetails) {
  const Bytes text = test::RandomText(30000, "abcdefgh", 11);
  dir_.Write("a.txt", text);
  test::SetLocalMtime(dir_ / "a.txt", 2011, 1, 2, 3, 4, 5);

  // -o - is standard output; so is a name for it (/dev/stdout, a link to
  // it), which even -f does not replace.
  ProgramResult r = Bvx({"-o", "-", "a.txt"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_FALSE(dir_.Exists("-"));
  EXPECT_EQ(test::ToBytes(Bvx({"-dc"}, {}, r.out).out), text);
  fs::create_symlink("/proc/self/fd/1", dir_.Path() / "mystdout");
  for (const char* name : {"/dev/stdout", "mystdout"}) {
    r = Bvx({"-f", "-o", name, "a.txt"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(test::ToBytes(Bvx({"-dc"}, {}, r.out).out), text) << name;
  }
  EXPECT_TRUE(fs::is_symlink(dir_.Path() / "mystdout"));
  fs::remove(dir_.Path() / "mystdout");

  // -v and -l state the same ratio; the .bvx keeps its source's time.
  r = Bvx({"-v", "a.txt"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::size_t arrow = r.err.find(" -> ");
  const std::size_t colon = r.err.rfind(": ", arrow);
  ASSERT_NE(arrow, std::string::npos) << r.err;
  const std::string ratio = r.err.substr(colon + 2, arrow - colon - 2);
  EXPECT_NE(Bvx({"-l", "a.txt.bvx"}).out.find(" " + ratio + " "), std::string::npos) << ratio;
  EXPECT_EQ(test::MtimeOf(dir_ / "a.txt.bvx"), test::MtimeOf(dir_ / "a.txt"));

  // A password without --scramble does not scramble, and says so.
  r = Bvx({"-f", "a.txt"}, {"BVX_PASSWORD=secret"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "bvx: a password was given without --scramble: the output is not scrambled\n");
  EXPECT_EQ(test::BvxFile::Parse(dir_.Read("a.txt.bvx")).flags, 0);

  // An output that happens to be the file standard output is open on (a
  // name bvx chose, or -o naming the file itself rather than a name of the
  // descriptor) keeps the rules of a file: an existing one is not written
  // without -f.
  for (const auto& [arguments, output] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-d", "a.txt.bvx"}, "a.txt"}, {{"a.txt"}, "a.txt.bvx"}, {{"-o", "a.txt.bvx", "a.txt"}, "a.txt.bvx"}}) {
    SCOPED_TRACE(output);
    const Bytes before = dir_.Read(output);
    r = Bvx(arguments, {}, {}, [file = output] {
      const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
      if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(125);
    });
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_EQ(dir_.Read(output), before);
  }

  // --progress with several workers says it shows none.
  dir_.Write("b.txt", text);
  r = Bvx({"-f", "--progress", "-T", "2", "a.txt", "b.txt"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "bvx: no progress line while 2 files are worked on at once (-T)\n");
}

// A run with --rm over many files, interrupted or killed (as a crash
// would) while its outputs are written or once they are on disk, before
// their sources go: every file is whole, as its source or in an output that
// decodes to it, and an interruption leaves no temporary file. Killed
// before the sources go, every source stays. Then the same run to its end,
// with one worker per core: every source gone, every original back from
// its output.
TEST_F(BvxDataSafetyTest, ABatchWithRmLosesNoFileWhereverItStops) {
  const int kFiles = 30;
  std::map<std::string, Bytes> originals;
  auto make_files = [&] {
    fs::remove_all(dir_.Path() / "tree");
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "tree/" + std::to_string(i % 3) + "/f" + std::to_string(i);
      fs::create_directories((dir_.Path() / name).parent_path());
      originals[name] = test::RandomBytes(3000 + 500 * i, 8, static_cast<unsigned>(i));
      dir_.Write(name, originals[name]);
    }
  };
  struct Case {
    std::string pause;
    int signal;
    const char* threads;
  };
  // Interrupted while other workers create their outputs' files, three
  // times: where a file is created just as the interruption is handled.
  // Outputs unnamed until complete, and under hidden names.
  for (const char* named : {"BREVOX_TEST_NAMED_OUTPUTS", "BREVOX_TEST_NAMED_OUTPUTS=1"}) {
    for (const Case& c :
         {Case{"before-commit", SIGINT, "8"}, Case{"before-commit", SIGINT, "8"}, Case{"before-commit", SIGINT, "8"},
          Case{"before-commit", SIGINT, "8"}, Case{"before-commit", SIGINT, "8"}, Case{"before-commit", SIGKILL, "4"},
          Case{"before-remove", SIGINT, "4"}, Case{"before-remove", SIGKILL, "1"}}) {
      const std::string& pause = c.pause;
      const int signal = c.signal;
      SCOPED_TRACE(pause + ", signal " + std::to_string(signal) + ", -T " + c.threads + ", " + named);
      make_files();
      test::StartedProgram program(BVX_PROGRAM, {"-r", "--rm", "-T", c.threads, "tree"}, dir_.Path().string(),
                                   {"BVX_PASSWORD", "BREVOX_TEST_PAUSE=" + pause, named});
      ASSERT_TRUE(test::WaitUntilPaused(program));
      const ProgramResult r = test::SignalAndContinue(program, signal);
      EXPECT_EQ(r.signal, signal) << r.err;
      for (const auto& [name, content] : originals) {
        SCOPED_TRACE(name);
        const bool source_whole = dir_.Exists(name) && dir_.Read(name) == content;
        EXPECT_TRUE(source_whole || dir_.Exists(name + ".bvx"));
        // Killed while one worker's outputs are on disk: it removed nothing.
        if (pause == "before-remove" && signal == SIGKILL) {
          EXPECT_TRUE(source_whole);
        }
        if (!dir_.Exists(name + ".bvx")) continue;
        const ProgramResult back = Bvx({"-dc", name + ".bvx"});
        EXPECT_EQ(back.exit_status, 0) << back.err;
        EXPECT_EQ(test::ToBytes(back.out), content);
      }
      if (signal == SIGINT) {
        for (int folder = 0; folder < 3; ++folder) {
          EXPECT_EQ(test::TemporaryFiles(dir_.Path() / "tree" / std::to_string(folder)), std::vector<std::string>{});
        }
      }
    }
  }
  make_files();
  ProgramResult r = Bvx({"-r", "--rm", "-T", "0", "tree"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  for (const auto& [name, content] : originals) EXPECT_FALSE(dir_.Exists(name)) << name;
  r = Bvx({"-d", "-r", "--rm", "-T", "0", "tree"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  for (const auto& [name, content] : originals) {
    EXPECT_EQ(dir_.Read(name), content) << name;
    EXPECT_FALSE(dir_.Exists(name + ".bvx")) << name;
  }
}

}  // namespace
}  // namespace brevox::detail
