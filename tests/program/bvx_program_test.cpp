// The real bvx executable in a scratch directory.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <brevox/brevox.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bvx_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace brevox::detail {
namespace {

using test::Bytes;
using test::ProgramResult;
namespace fs = std::filesystem;

class BvxProgramTest : public ::testing::Test {
 protected:
  ProgramResult Bvx(const std::vector<std::string>& arguments, const std::vector<std::string>& env = {},
                    const std::string& input = {}) {
    std::vector<std::string> environment = {"BVX_PASSWORD"};
    environment.insert(environment.end(), env.begin(), env.end());
    return test::RunProgram(BVX_PROGRAM, arguments, dir_.Path().string(), environment, input);
  }

  test::TempDir dir_;
  const Bytes text_ = test::ReadSampleFile("asyoulik.txt");
};

TEST_F(BvxProgramTest, CompressKeepsTheSourceUnlessAskedAndDecompressRestoresIt) {
  dir_.Write("a.txt", text_);
  test::SetLocalMtime(dir_ / "a.txt", 2017, 2, 3, 4, 5, 6);
  auto r = Bvx({"a.txt"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(dir_.Exists("a.txt")) << "kept by default";
  ASSERT_TRUE(dir_.Exists("a.txt.bvx"));

  std::filesystem::remove(dir_ / "a.txt");
  r = Bvx({"-d", "a.txt.bvx"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(dir_.Read("a.txt") == text_);
  EXPECT_TRUE(dir_.Exists("a.txt.bvx"));
  EXPECT_EQ(test::MtimeOf(dir_ / "a.txt") % 2, 0) << "stored time, two-second resolution";

  r = Bvx({"--rm", "-f", "a.txt"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_FALSE(dir_.Exists("a.txt"));
  r = Bvx({"-d", "--rm", "a.txt.bvx"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_FALSE(dir_.Exists("a.txt.bvx"));
  EXPECT_TRUE(dir_.Read("a.txt") == text_);
}

// Whether the output is unnamed until complete or under a hidden name.
TEST_F(BvxProgramTest, SignalRemovesTheUnfinishedOutputAndNamesTheProgram) {
  const Bytes original = test::RandomBytes(1 << 20, 256, 3);
  dir_.Write("big", original);
  const auto before = dir_.Snapshot();
  for (const char* named : {"BREVOX_TEST_NAMED_OUTPUTS", "BREVOX_TEST_NAMED_OUTPUTS=1"}) {
    SCOPED_TRACE(named);
    test::StartedProgram program(BVX_PROGRAM, {"--rm", "big"}, dir_.Path().string(),
                                 {"BVX_PASSWORD", "BREVOX_TEST_PAUSE=output-created", named});
    ASSERT_TRUE(test::WaitUntilPaused(program));
    const ProgramResult r = test::SignalAndContinue(program, SIGTERM);
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(r.err, "bvx: interrupted.\n");
    EXPECT_EQ(dir_.Snapshot(), before);
  }
}

TEST_F(BvxProgramTest, ExistingOutputIsSkippedWithoutForce) {
  dir_.Write("a.txt", text_);
  dir_.Write("a.txt.bvx", "placeholder");
  auto r = Bvx({"a.txt"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "bvx: a.txt.bvx already exists; not overwritten\n");
  EXPECT_EQ(dir_.Read("a.txt.bvx"), test::ToBytes("placeholder"));
  EXPECT_EQ(Bvx({"-q", "a.txt"}).err, "") << "-q silences warnings";
  EXPECT_EQ(Bvx({"-q", "a.txt"}).exit_status, 2);

  r = Bvx({"-f", "a.txt"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(test::BvxFile::Parse(dir_.Read("a.txt.bvx")).name, "a.txt");

  // Decompressing over the (same-age) original needs -f too.
  r = Bvx({"-d", "a.txt.bvx"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "bvx: a.txt exists and is as new or newer; not overwritten\n");
  dir_.Write("a.txt", "edited");
  test::SetLocalMtime(dir_ / "a.txt", 2000, 1, 1);
  r = Bvx({"-d", "a.txt.bvx"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "bvx: a.txt already exists; not overwritten\n");
  r = Bvx({"-df", "a.txt.bvx"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(dir_.Read("a.txt") == text_);
}

TEST_F(BvxProgramTest, TestModeChecksWithoutWriting) {
  dir_.Write("a.txt", text_);
  ASSERT_EQ(Bvx({"a.txt"}).exit_status, 0);
  std::filesystem::remove(dir_ / "a.txt");
  Bytes damaged = dir_.Read("a.txt.bvx");
  damaged.resize(damaged.size() - 10);
  dir_.Write("cut.bvx", damaged);
  const auto before = dir_.Snapshot();

  // Like gzip, zstd and xz, silent on success; -v says it.
  auto r = Bvx({"-t", "a.txt.bvx"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  r = Bvx({"-tv", "a.txt.bvx"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "bvx: a.txt.bvx: OK\n");
  r = Bvx({"-t", "cut.bvx"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "bvx: Damaged compressed file cut.bvx: the content check is cut short\n");
  EXPECT_EQ(dir_.Snapshot(), before);
}

// --salvage writes what it can and says what that is; the .bvx file stays.
TEST_F(BvxProgramTest, SalvageSaysWhatItWrote) {
  const Bytes text = Bytes(text_.begin(), text_.begin() + 3 * 8703);
  dir_.Write("a.txt", text);
  ASSERT_EQ(Bvx({"a.txt"}).exit_status, 0);
  const Bytes valid = dir_.Read("a.txt.bvx");
  const std::size_t record = valid.size() - 16;
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    std::string err;
    bool whole;  // the output holds the original
  };
  const std::vector<Case> cases = {
      {"a byte after the content check", [](Bytes& b) { b.push_back(0); },
       "bvx: a.bvx: damage found after the last block: data follows the content check; out holds every block, "
       "and the content check held\n",
       true},
      {"the tag damaged", [&](Bytes& b) { b[record + 4] ^= 1; },
       "bvx: a.bvx: damage found after the last block: a record of raw length 0 is not a content check; out holds "
       "every block, but the content check could not be read\n",
       true},
      {"the hash damaged", [&](Bytes& b) { b[record + 10] ^= 1; },
       "bvx: a.bvx: the content check failed; out holds every block, but some bytes differ from the original (the "
       "check cannot tell which)\n",
       true},
      {"the last block cut off", [&](Bytes& b) { b.resize(record - 200); },
       "bvx: a.bvx: damage found in block 3 (bytes 17406 to 26108 of the original): a block is cut short; out holds "
       "what could be decoded, and bytes from 17406 on may be wrong or missing\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = valid;
    c.damage(damaged);
    dir_.Write("a.bvx", damaged);
    std::filesystem::remove(dir_ / "out");
    EXPECT_EQ(Bvx({"-d", "-o", "out", "a.bvx"}).exit_status, 1) << "refused without --salvage";
    EXPECT_FALSE(dir_.Exists("out"));
    const auto r = Bvx({"-d", "--salvage", "--rm", "-o", "out", "a.bvx"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(dir_.Exists("a.bvx")) << "the compressed file stays";
    const Bytes out = dir_.Read("out");
    if (c.whole) {
      EXPECT_TRUE(out == text);
    } else {
      EXPECT_TRUE(out == Bytes(text.begin(), text.begin() + 2 * 8703)) << "the blocks before the damage";
    }
  }
}

TEST_F(BvxProgramTest, ListShowsOneLinePerFileAndTotals) {
  dir_.Write("a.txt", text_);
  dir_.Write("b.bin", Bytes(10000, 7));
  test::SetLocalMtime(dir_ / "a.txt", 2016, 5, 4, 3, 2, 10);
  ASSERT_EQ(Bvx({"a.txt", "b.bin"}).exit_status, 0);
  ASSERT_EQ(Bvx({"--scramble", "-o", "s.bvx", "b.bin"}, {"BVX_PASSWORD=pw"}).exit_status, 0);
  const auto a_size = std::filesystem::file_size(dir_ / "a.txt.bvx");

  const auto r = Bvx({"-l", "a.txt.bvx", "s.bvx"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(r.out.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_NE(lines[0].find("compressed"), std::string::npos);
  EXPECT_NE(lines[1].find(std::to_string(a_size) + " " + std::string(5, ' ') + std::to_string(text_.size())),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[1].find("2016-05-04 03:02:10  no"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].substr(lines[1].size() - 18), "a.txt  (a.txt.bvx)") << "with several files, the file too";
  EXPECT_NE(lines[2].find("  yes  "), std::string::npos) << lines[2];
  // s.bvx holds b.bin: the stored name is not the file's own.
  const std::string s_end = "b.bin  (not the file's own name s)  (s.bvx)";
  ASSERT_GT(lines[2].size(), s_end.size());
  EXPECT_EQ(lines[2].substr(lines[2].size() - s_end.size()), s_end);
  EXPECT_NE(lines[3].find(std::to_string(text_.size() + 10000)), std::string::npos) << lines[3];
  EXPECT_EQ(lines[3].substr(lines[3].size() - 9), "(2 files)");
}

TEST_F(BvxProgramTest, StdoutRoundTripsThroughPipes) {
  dir_.Write("a.txt", text_);
  const auto packed = Bvx({"-c", "a.txt"});
  ASSERT_EQ(packed.exit_status, 0) << packed.err;
  const auto unpacked = Bvx({"-d"}, {}, packed.out);
  EXPECT_EQ(unpacked.exit_status, 0) << unpacked.err;
  EXPECT_TRUE(test::ToBytes(unpacked.out) == text_);

  // Compressing standard input: stored under the name "stdin".
  const std::string input(text_.begin(), text_.end());
  const auto from_stdin = Bvx({}, {}, input);
  ASSERT_EQ(from_stdin.exit_status, 0) << from_stdin.err;
  EXPECT_EQ(test::BvxFile::Parse(test::ToBytes(from_stdin.out)).name, "stdin");
  EXPECT_EQ(Bvx({"-dc", "-"}, {}, from_stdin.out).out, input);
  EXPECT_EQ(dir_.Snapshot().count("a.txt.bvx"), 0u) << "-c writes no file";

  ASSERT_EQ(Bvx({"a.txt"}).exit_status, 0);
  EXPECT_EQ(dir_.Read("a.txt.bvx"), test::ToBytes(packed.out)) << "same bytes as a file output";
}

// A pipe is compressed as it comes: to standard output the file is held
// (beyond 8 MiB in a temporary file, gone at the end), to a new file the
// size is written in at the end. Either way the bytes are those of the
// same input read from a file (under the same name), but for the stored
// time, which is the run's.
TEST_F(BvxProgramTest, PipesAreCompressedAsTheyComeWithTheBytesOfAFile) {
  // Random bytes do not shrink: the held output passes its memory bound.
  const Bytes data = test::RandomBytes(9u << 20, 256, 21);
  const std::string input(data.begin(), data.end());
  dir_.Write("stdin", data);
  fs::create_directory(dir_ / "tmp");
  const std::string tmpdir = "TMPDIR=" + (dir_ / "tmp");
  auto without_time = [](std::string bvx) { return bvx.size() > 11 ? bvx.erase(7, 4) : bvx; };

  const auto from_file = Bvx({"-c", "stdin"});
  ASSERT_EQ(from_file.exit_status, 0) << from_file.err;
  const auto held = Bvx({"-c"}, {tmpdir}, input);
  ASSERT_EQ(held.exit_status, 0) << held.err;
  EXPECT_EQ(without_time(held.out), without_time(from_file.out));
  EXPECT_EQ(test::BvxFile::Parse(test::ToBytes(held.out)).size, data.size());
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "the temporary file is gone";

  const auto patched = Bvx({"-o", "stdin.bvx"}, {tmpdir}, input);
  ASSERT_EQ(patched.exit_status, 0) << patched.err;
  const Bytes written = dir_.Read("stdin.bvx");
  EXPECT_EQ(without_time(std::string(written.begin(), written.end())), without_time(from_file.out));
  EXPECT_EQ(Bvx({"-dc", "stdin.bvx"}).out, input);

  // An empty pipe: nothing is written, as for an empty file.
  const auto empty = Bvx({"-c"}, {tmpdir});
  EXPECT_EQ(empty.exit_status, 2) << empty.err;
  EXPECT_TRUE(empty.out.empty());
  const auto empty_file = Bvx({"-o", "empty.bvx"}, {tmpdir});
  EXPECT_EQ(empty_file.exit_status, 2);
  EXPECT_FALSE(fs::exists(dir_ / "empty.bvx"));
  EXPECT_TRUE(test::TemporaryFiles(dir_.Path()).empty());
}

// Standard output is written in large chunks: several files still come out
// whole and in order, and a damaged file still leaves the blocks decoded
// before the damage, as the output of an unbuffered writer would.
TEST_F(BvxProgramTest, SeveralFilesToStdoutKeepTheirOrder) {
  const Bytes large = test::RandomBytes(40 * 8703 + 7, 256, 9);  // beyond the write buffer
  dir_.Write("a.txt", text_);
  dir_.Write("large.bin", large);
  ASSERT_EQ(Bvx({"-k", "a.txt", "large.bin"}).exit_status, 0);

  const auto all = Bvx({"-dc", "a.txt.bvx", "large.bin.bvx", "a.txt.bvx"});
  EXPECT_EQ(all.exit_status, 0) << all.err;
  Bytes expected = text_;
  expected.insert(expected.end(), large.begin(), large.end());
  expected.insert(expected.end(), text_.begin(), text_.end());
  EXPECT_TRUE(test::ToBytes(all.out) == expected);

  const Bytes packed = dir_.Read("large.bin.bvx");
  dir_.Write("cut.bvx", Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2)));
  const auto cut = Bvx({"-dc", "a.txt.bvx", "cut.bvx"});
  EXPECT_EQ(cut.exit_status, 1);
  EXPECT_EQ(cut.err.rfind("bvx: Damaged compressed file cut.bvx: ", 0), 0u) << cut.err;
  const Bytes out = test::ToBytes(cut.out);
  ASSERT_GT(out.size(), text_.size() + 8703);
  EXPECT_TRUE(std::equal(text_.begin(), text_.end(), out.begin()));
  EXPECT_TRUE(std::equal(out.begin() + static_cast<std::ptrdiff_t>(text_.size()), out.end(), large.begin()));
}

TEST_F(BvxProgramTest, PrivateFilesStayPrivate) {
  const std::string path = dir_.Write("secret.txt", text_);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  ASSERT_EQ(Bvx({"--rm", "secret.txt"}).exit_status, 0);
  EXPECT_EQ(test::PermissionsOf(dir_ / "secret.txt.bvx"), 0600u);
  ASSERT_EQ(Bvx({"-d", "secret.txt.bvx"}).exit_status, 0);
  EXPECT_EQ(test::PermissionsOf(dir_ / "secret.txt"), 0600u);
}

TEST_F(BvxProgramTest, PasswordsFromFileOrEnvironmentNeverFromArguments) {
  dir_.Write("a.txt", text_);
  dir_.Write("pw.txt", "from the file\nsecond line\n");
  auto r = Bvx({"--scramble", "--password-file", "pw.txt", "a.txt"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(test::BvxFile::Parse(dir_.Read("a.txt.bvx")).flags, 1);
  std::filesystem::remove(dir_ / "a.txt");

  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> env;
    int exit_status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"no password, no terminal",
       {"-t", "a.txt.bvx"},
       {},
       1,
       "bvx: A password is needed: use --password-file or BVX_PASSWORD (no terminal to ask on)\n"},
      {"wrong password",
       {"-t", "a.txt.bvx"},
       {"BVX_PASSWORD=wrong"},
       1,
       "bvx: a.txt.bvx: check value mismatch (wrong password or damaged file)\n"},
      {"password from the environment",
       {"-tv", "a.txt.bvx"},
       {"BVX_PASSWORD=from the file"},
       0,
       "bvx: a.txt.bvx: OK\n"},
      {"password file wins over the environment",
       {"-tv", "--password-file=pw.txt", "a.txt.bvx"},
       {"BVX_PASSWORD=wrong"},
       0,
       "bvx: a.txt.bvx: OK\n"},
      {"on the command line it is refused",
       {"--password=x", "a.txt.bvx"},
       {},
       1,
       "bvx: passwords are not taken from the command line; use --password-file or BVX_PASSWORD\n"
       "Try 'bvx --help' for more information.\n"},
      {"a key that cannot scramble is refused once, before any file",
       {"--scramble", "a.txt.bvx", "pw.txt"},
       {"BVX_PASSWORD=" + std::string(256, 'k')},
       1,
       "bvx: a password whose length is a multiple of 256 cannot be used\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = Bvx(c.arguments, c.env);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.err.find("from the file"), std::string::npos);
    EXPECT_FALSE(dir_.Exists("pw.txt.bvx"));
  }
  EXPECT_FALSE(dir_.Exists("a.txt")) << "-t writes nothing";
  r = Bvx({"-d", "a.txt.bvx"}, {"BVX_PASSWORD=from the file"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(dir_.Read("a.txt") == text_);
}

TEST_F(BvxProgramTest, TwoThreadsGiveTheSameFilesAsOne) {
  std::vector<std::string> names;
  for (const auto& file : test::SampleFiles()) {
    names.push_back(file.filename().string());
    std::filesystem::copy_file(file, dir_ / names.back());
  }
  std::vector<std::string> args = {"-T", "1"};
  args.insert(args.end(), names.begin(), names.end());
  ASSERT_EQ(Bvx(args).exit_status, 0);
  std::map<std::string, Bytes> one;
  for (const auto& name : names) {
    one[name] = dir_.Read(name + ".bvx");
    std::filesystem::remove(dir_ / (name + ".bvx"));
  }
  args[1] = "2";
  const auto r = Bvx(args);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  for (const auto& name : names) EXPECT_TRUE(dir_.Read(name + ".bvx") == one[name]) << name;
}

// One file of 1 MB or more takes the threads inside it: to a file and to
// standard output, the bytes are those of one thread.
TEST_F(BvxProgramTest, ThreadsInsideOneLargeFileGiveTheSameBytes) {
  Bytes big;
  while (big.size() < 1500000) {
    for (const auto& file : test::SampleFiles()) {
      const Bytes b = test::ReadWholeFile(file);
      big.insert(big.end(), b.begin(), b.end());
    }
  }
  dir_.Write("big", big);
  const auto one = Bvx({"-c", "-T", "1", "big"});
  ASSERT_EQ(one.exit_status, 0) << one.err;
  for (const char* threads : {"2", "3"}) {
    SCOPED_TRACE(threads);
    const auto piped = Bvx({"-c", "-T", threads, "big"});
    ASSERT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_TRUE(piped.out == one.out);
    const auto r = Bvx({"-f", "-T", threads, "big"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(dir_.Read("big.bvx") == Bytes(one.out.begin(), one.out.end()));
  }
}

// Levels as gzip spells them: what the library writes at that level,
// default bytes at 4 to 8, and every level read back by bvx -d (and with
// threads asked for, the same bytes).
TEST_F(BvxProgramTest, LevelsAsGzipSpellsThem) {
  dir_.Write("a.txt", text_);
  test::SetLocalMtime(dir_ / "a.txt", 2015, 5, 5);
  struct Case {
    std::vector<std::string> flags;
    int level;
  };
  const auto plain = Bvx({"-c", "a.txt"});
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  for (const Case& c : {Case{{"-1"}, 1}, Case{{"--fast"}, 1}, Case{{"-2"}, 2}, Case{{"-3"}, 3}, Case{{"-4"}, 4},
                        Case{{"-6"}, 6}, Case{{"-8"}, 8}, Case{{"-9"}, 9}, Case{{"--best", "-T", "2"}, 9}}) {
    SCOPED_TRACE(c.flags.front());
    std::vector<std::string> arguments = c.flags;
    arguments.insert(arguments.end(), {"-c", "a.txt"});
    const auto r = Bvx(arguments);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    CompressOptions options;
    options.level = c.level;
    const Bytes expected = CompressMemory(text_, "a.txt", test::MtimeOf(dir_ / "a.txt"), options);
    EXPECT_TRUE(Bytes(r.out.begin(), r.out.end()) == expected);
    EXPECT_EQ(r.out == plain.out, c.level >= 4 && c.level <= 8);
    const auto back = Bvx({"-dc"}, {}, r.out);
    ASSERT_EQ(back.exit_status, 0) << back.err;
    EXPECT_TRUE(Bytes(back.out.begin(), back.out.end()) == text_);
  }
}

TEST_F(BvxProgramTest, RecursesIntoDirectories) {
  std::filesystem::create_directories(dir_.Path() / "top/sub");
  dir_.Write("top/one", "first file first file");
  dir_.Write("top/sub/two", "second file second file");
  auto r = Bvx({"-r", "top"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(dir_.Exists("top/one.bvx"));
  EXPECT_TRUE(dir_.Exists("top/sub/two.bvx"));

  r = Bvx({"top"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "bvx: top is a directory -- ignored\n");

  std::filesystem::remove(dir_ / "top/one");
  std::filesystem::remove(dir_ / "top/sub/two");
  r = Bvx({"-dr", "top"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(dir_.Read("top/sub/two"), test::ToBytes("second file second file"));
}

// Files copied from Windows, where case does not count, end in ".BVX" as
// often as in ".bvx": every spelling is a compressed file.
TEST_F(BvxProgramTest, TheSuffixCountsInAnyCase) {
  std::filesystem::create_directories(dir_.Path() / "top");
  dir_.Write("top/plain", "a plain file, a plain file");
  for (const char* name : {"upper", "mixed"}) {
    dir_.Write(name, std::string("compressed as ") + name);
    ASSERT_EQ(Bvx({"--rm", name}).exit_status, 0);
  }
  std::filesystem::rename(dir_ / "upper.bvx", dir_ / "top/upper.BVX");
  std::filesystem::rename(dir_ / "mixed.bvx", dir_ / "top/mixed.Bvx");

  auto r = Bvx({"-r", "top"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(dir_.Snapshot().size(), 1u);
  EXPECT_FALSE(dir_.Exists("top/upper.BVX.bvx"));
  EXPECT_FALSE(dir_.Exists("top/mixed.Bvx.bvx"));
  EXPECT_TRUE(dir_.Exists("top/plain.bvx"));
  r = Bvx({"top/upper.BVX"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "bvx: top/upper.BVX already has the .bvx suffix -- unchanged\n");

  std::filesystem::remove(dir_ / "top/plain");
  r = Bvx({"-dr", "top"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(dir_.Read("top/upper"), test::ToBytes("compressed as upper"));
  EXPECT_EQ(dir_.Read("top/mixed"), test::ToBytes("compressed as mixed"));
  EXPECT_EQ(dir_.Read("top/plain"), test::ToBytes("a plain file, a plain file"));
}

// The name a .bvx file stores is the header's word only. Where it differs
// from the file's own name, -l and -v say so, -d -f says which file it
// replaced, and -n names the output after the file instead (gzip's -n; -N,
// the stored name, is the default).
TEST_F(BvxProgramTest, AStoredNameOtherThanTheFilesOwn) {
  dir_.Write("report.txt", "the photos, in fact");
  ASSERT_EQ(Bvx({"--rm", "-o", "holiday-photos.bvx", "report.txt"}).exit_status, 0);
  const std::string note = " (stored name report.txt, not the file's own name holiday-photos)";

  auto r = Bvx({"-l", "holiday-photos.bvx"});
  EXPECT_NE(r.out.find("report.txt  (not the file's own name holiday-photos)\n"), std::string::npos) << r.out;
  r = Bvx({"-dv", "holiday-photos.bvx"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "bvx: holiday-photos.bvx -> report.txt: OK" + note + "\n");

  dir_.Write("report.txt", "an unrelated report");
  test::SetLocalMtime(dir_ / "report.txt", 2000, 1, 1);
  r = Bvx({"-d", "-f", "holiday-photos.bvx"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err,
            "bvx: holiday-photos.bvx: replaced the existing report.txt, named by the name stored in it (not its own "
            "name holiday-photos)\n");
  EXPECT_EQ(dir_.Read("report.txt"), test::ToBytes("the photos, in fact"));
  r = Bvx({"-d", "-f", "-q", "holiday-photos.bvx"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // -n: the file's own name; the last of -n and -N counts.
  dir_.Write("report.txt", "an unrelated report");
  const auto report = dir_.Read("report.txt");
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"-dn", "holiday-photos.bvx"}, {"-d", "--no-name", "holiday-photos.bvx"}, {"-dNn", "holiday-photos.bvx"}}) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    std::filesystem::remove(dir_ / "holiday-photos");
    r = Bvx(arguments);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir_.Read("holiday-photos"), test::ToBytes("the photos, in fact"));
    EXPECT_EQ(dir_.Read("report.txt"), report);
  }
  r = Bvx({"-dnN", "holiday-photos.bvx"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "bvx: report.txt exists and is as new or newer; not overwritten\n");

  // What `tar -I bvx` leaves: a stream stored as "stdin", restored by -n
  // under the archive's name.
  r = Bvx({"-c"}, {}, "an archive's bytes");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  dir_.Write("backup.tar.bvx", test::ToBytes(r.out));
  ASSERT_EQ(Bvx({"-dn", "backup.tar.bvx"}).exit_status, 0);
  EXPECT_EQ(dir_.Read("backup.tar"), test::ToBytes("an archive's bytes"));
  EXPECT_FALSE(dir_.Exists("stdin"));

  // Nothing to take off, or not decompressing: refused.
  std::filesystem::copy_file(dir_ / "backup.tar.bvx", dir_ / "backup");
  const auto before = dir_.Snapshot();
  r = Bvx({"-dn", "backup"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.err, "bvx: backup has no .bvx suffix to name the output after (-n) -- ignored\n");
  r = Bvx({"-n", "report.txt"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "bvx: -n and -N go with -d\nTry 'bvx --help' for more information.\n");
  EXPECT_EQ(dir_.Snapshot(), before);
}

TEST_F(BvxProgramTest, StatusesForBadInputs) {
  dir_.Write("empty", "");
  dir_.Write("plain.bvx", "plain text");
  dir_.Write("x", "x");
  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
    std::string err;
  };
  const std::string empty_input =
      "bvx: standard input is empty; a .bvx file cannot hold an empty file -- nothing written\n";
  const std::vector<Case> cases = {
      {{}, 2, empty_input},
      {{"-o", "out.bvx"}, 2, empty_input},
      {{"-c", "-"}, 2, empty_input},
      {{"missing"}, 1, "bvx: Cannot open missing: No such file or directory\n"},
      {{"empty"}, 2, "bvx: empty is empty; a .bvx file cannot hold an empty file -- skipped\n"},
      {{"-d", "plain.bvx"}, 1, "bvx: plain.bvx: not a Brevox file\n"},
      {{"plain.bvx"}, 2, "bvx: plain.bvx already has the .bvx suffix -- unchanged\n"},
      {{"-o", "out.bvx", "x", "empty"}, 1, "bvx: -o takes a single input file (2 given)\n"},
      {{"missing", "empty"},
       1,
       "bvx: Cannot open missing: No such file or directory\n"
       "bvx: empty is empty; a .bvx file cannot hold an empty file -- skipped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "standard input" : c.arguments[0]);
    const auto before = dir_.Snapshot();
    const auto r = Bvx(c.arguments);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "") << "nothing a reader would take for a .bvx file";
    EXPECT_EQ(dir_.Snapshot(), before);
  }
  const auto help = Bvx({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind("Usage: bvx", 0), 0u);
}

// .bvx files joined one after another (cat a.bvx b.bvx) hold their
// originals one after another, as gzip and zstd read joined files: -d and
// -dc write each in turn into the one output (named and timed after the
// first), -t checks each, -l lists each. Whatever follows a file and is not
// another one is still damage.
TEST_F(BvxProgramTest, JoinedFilesAreReadOneAfterAnother) {
  const Bytes a = test::RandomText(20000, "abcdef", 21);
  const Bytes b = test::RandomText(9000, "uvwxyz", 22);
  dir_.Write("a", a);
  dir_.Write("b", b);
  test::SetLocalMtime(dir_ / "a", 2015, 6, 7, 8, 9, 10);
  const std::time_t a_time = test::MtimeOf(dir_ / "a");
  ASSERT_EQ(Bvx({"a"}).exit_status, 0);
  ASSERT_EQ(Bvx({"--no-check", "b"}).exit_status, 0);
  ASSERT_EQ(Bvx({"--scramble", "-o", "s.bvx", "b"}, {"BVX_PASSWORD=pw"}).exit_status, 0);
  const Bytes a_bvx = dir_.Read("a.bvx");
  const Bytes b_bvx = dir_.Read("b.bvx");
  const Bytes s_bvx = dir_.Read("s.bvx");
  auto joined = [](std::initializer_list<const Bytes*> parts) {
    Bytes all;
    for (const Bytes* part : parts) all.insert(all.end(), part->begin(), part->end());
    return all;
  };
  const auto text = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
  std::filesystem::remove(dir_ / "a");
  std::filesystem::remove(dir_ / "b");

  // Through a pipe, each in turn, a scrambled one among them.
  auto r = Bvx({"-dc"}, {"BVX_PASSWORD=pw"}, text(joined({&a_bvx, &b_bvx, &s_bvx})));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(test::ToBytes(r.out), joined({&a, &b, &b}));
  EXPECT_EQ(r.err,
            "bvx: standard input (3 files joined one after another): OK (first block only: damage elsewhere cannot be "
            "detected)\n");
  r = Bvx({"-d"}, {}, text(joined({&a_bvx, &a_bvx})));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::ToBytes(r.out), joined({&a, &a}));

  // A joined file: one output, under the first stored name (here also the
  // file's own name).
  dir_.Write("j/a.bvx", joined({&a_bvx, &b_bvx}));
  r = Bvx({"-t", "j/a.bvx"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err,
            "bvx: j/a.bvx (2 files joined one after another): OK (first block only: damage elsewhere cannot be "
            "detected)\n");
  r = Bvx({"-l", "j/a.bvx"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find(std::to_string(a_bvx.size()) + " " + std::string(6, ' ') + std::to_string(a.size())),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("whole file   a  (j/a.bvx, file 1 of 2)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(std::to_string(b_bvx.size()) + " " + std::string(7, ' ') + std::to_string(b.size())),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("first block  b  (j/a.bvx, file 2 of 2)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(2 files)\n"), std::string::npos) << r.out;
  r = Bvx({"-d", "--rm", "--require-check", "j/a.bvx"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "bvx: j/a.bvx: no content check, so only its first block could be checked (--require-check)\n");
  EXPECT_FALSE(dir_.Exists("j/a"));
  r = Bvx({"-dv", "--rm", "j/a.bvx"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err,
            "bvx: j/a.bvx (2 files joined one after another) -> j/a: OK (first block only: damage elsewhere "
            "cannot be detected)\n");
  EXPECT_EQ(dir_.Read("j/a"), joined({&a, &b}));
  EXPECT_FALSE(dir_.Exists("j/a.bvx"));
  EXPECT_EQ(test::MtimeOf(dir_ / "j/a"), a_time) << "the first file's time";

  // Damage in a later file is found and named; what follows a file and is
  // not another file is damage, as before.
  const Bytes cut(a_bvx.begin(), a_bvx.end() - 3);
  const Bytes garbage = test::ToBytes("Bx");
  const Bytes one_byte = test::ToBytes("B");
  struct Case {
    Bytes input;
    std::string err;
  };
  for (const Case& c : {
           Case{joined({&a_bvx, &cut}), "bvx: Damaged compressed file x.bvx, file 2: the content check is cut short\n"},
           Case{joined({&a_bvx, &garbage}), "bvx: Damaged compressed file x.bvx: data follows the content check\n"},
           Case{joined({&a_bvx, &one_byte}), "bvx: Damaged compressed file x.bvx: data follows the content check\n"},
           Case{joined({&b_bvx, &garbage}), "bvx: Damaged compressed file x.bvx: a block record is cut short\n"},
           Case{joined({&a_bvx, &s_bvx}),
                "bvx: A password is needed: use --password-file or BVX_PASSWORD (no terminal to ask on)\n"},
       }) {
    SCOPED_TRACE(c.err);
    dir_.Write("x.bvx", c.input);
    std::filesystem::remove(dir_ / "a");
    r = Bvx({"-d", "--rm", "x.bvx"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(dir_.Exists("a")) << "no output from a damaged input";
    EXPECT_TRUE(dir_.Exists("x.bvx"));
  }
}

// --require-check refuses a file without the content check, as a file cut
// by its last 16 bytes is: nothing is written (where the file can be read
// twice, not even to standard output). Without it, -t and -d say that only
// the first block was checked.
TEST_F(BvxProgramTest, RequireCheckRefusesFilesWithoutTheRecord) {
  dir_.Write("a", text_);
  ASSERT_EQ(Bvx({"--rm", "a"}).exit_status, 0);
  Bytes cut = dir_.Read("a.bvx");
  cut.resize(cut.size() - 16);
  dir_.Write("cut.bvx", cut);
  const std::string refused =
      "bvx: cut.bvx: no content check, so only its first block could be checked (--require-check)\n";
  const std::string first_block = "bvx: cut.bvx: OK (first block only: damage elsewhere cannot be detected)\n";
  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
    std::string err;
    bool restored;
  };
  for (const Case& c : {
           Case{{"-tv", "--require-check", "a.bvx"}, 0, "bvx: a.bvx: OK\n", false},
           Case{{"-d", "--require-check", "a.bvx"}, 0, "", true},
           Case{{"-t", "--require-check", "cut.bvx"}, 1, refused, false},
           Case{{"-d", "--rm", "--require-check", "cut.bvx"}, 1, refused, false},
           Case{{"-dc", "--require-check", "cut.bvx"}, 1, refused, false},
           Case{{"-t", "cut.bvx"}, 0, first_block, false},
           Case{{"-d", "cut.bvx"}, 0, first_block, true},
           Case{{"-dq", "cut.bvx"}, 0, "", true},
       }) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    std::filesystem::remove(dir_ / "a");
    const auto r = Bvx(c.arguments);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir_.Exists("a"), c.restored);
    if (c.restored) {
      EXPECT_TRUE(dir_.Read("a") == text_);
    }
    EXPECT_TRUE(dir_.Exists("cut.bvx"));
  }
  // From a pipe the data comes out as it is read; the run still fails.
  const auto r = Bvx({"-dc", "--require-check"}, {}, std::string(cut.begin(), cut.end()));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err,
            "bvx: standard input: no content check, so only its first block could be checked (--require-check)\n");
}

// Names that mean something else on the command line are plain names in a
// .bvx file: a stored "-" is a file named "-", never standard output.
TEST_F(BvxProgramTest, AStoredNameDashIsAFile) {
  dir_.Write("-", text_);
  ASSERT_EQ(Bvx({"--rm", "-o", "dash.bvx", "./-"}).exit_status, 0);
  ASSERT_FALSE(dir_.Exists("-"));
  const auto r = Bvx({"-d", "--rm", "dash.bvx"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(dir_.Read("-") == text_);
  EXPECT_FALSE(dir_.Exists("dash.bvx"));

  // Nor is "-.bvx" named after its own name (-n) standard output.
  ASSERT_EQ(Bvx({"--rm", "-o", "-.bvx", "./-"}).exit_status, 0);
  const auto n = Bvx({"-d", "-n", "--rm", "--", "-.bvx"});
  EXPECT_EQ(n.exit_status, 0) << n.err;
  EXPECT_EQ(n.out, "");
  EXPECT_TRUE(dir_.Read("-") == text_);
  EXPECT_FALSE(dir_.Exists("-.bvx"));
}

// Files the system makes up as they are read (/proc) say their size is 0:
// they are read to their end, not called empty.
TEST_F(BvxProgramTest, PseudoFilesAreReadToTheirEnd) {
  const std::string file = "/proc/version";
  std::error_code error;
  if (std::filesystem::file_size(file, error) != 0 || error) GTEST_SKIP() << file << " is no file of size 0 here";
  const auto r = Bvx({"-c", file});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(test::ToBytes(Bvx({"-dc"}, {}, r.out).out), test::ReadWholeFile(file));
  EXPECT_EQ(test::BvxFile::Parse(test::ToBytes(r.out)).name, "version");
}

// bvx and brevox write the same bytes for the same input, name and time.
#ifdef BREVOX_PROGRAM
TEST_F(BvxProgramTest, SameBytesAsBrevox) {
  for (const char* corpus : {"alice29.txt", "fireworks.jpeg", "kppkn.gtb"}) {
    SCOPED_TRACE(corpus);
    const Bytes content = test::ReadSampleFile(corpus);
    std::filesystem::create_directories(dir_.Path() / "b");
    dir_.Write(corpus, content);
    dir_.Write(std::string("b/") + corpus, content);
    test::SetLocalMtime(dir_ / corpus, 2012, 12, 12);
    test::SetLocalMtime(dir_ / (std::string("b/") + corpus), 2012, 12, 12);
    ASSERT_EQ(Bvx({"--no-check", "-o", "legacy.bvx", corpus}).exit_status, 0);
    ASSERT_EQ(Bvx({corpus}).exit_status, 0);
    const auto r = test::RunProgram(BREVOX_PROGRAM, {dir_ / (std::string("b/") + corpus)}, "/",
                                    {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const Bytes window_bytes = dir_.Read(std::string("b/") + corpus + ".bvx");
    const Bytes checked = dir_.Read(std::string(corpus) + ".bvx");
    EXPECT_TRUE(checked == window_bytes) << "both end with the content check";
    // --no-check: the same bytes without the content check record.
    const Bytes legacy = dir_.Read("legacy.bvx");
    ASSERT_EQ(checked.size(), legacy.size() + 16);
    EXPECT_TRUE(std::equal(legacy.begin(), legacy.end(), checked.begin()));
    EXPECT_EQ(Bytes(checked.end() - 16, checked.end() - 8), (Bytes{0, 0, 12, 0, 'X', 'H', '6', '4'}));
    std::filesystem::remove(dir_ / "legacy.bvx");
  }
}
#endif

}  // namespace
}  // namespace brevox::detail
