// Batches of whole-file operations when files change under them, and the
// file handles they use: every path, good or failing, closes what it opened.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "container/errors.h"
#include "container/file_operations.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"
#include "tests/support/test_host.h"

namespace brevox::detail {
namespace {

using test::Bytes;
using test::TempDir;

using Operation = FileOutcome (*)(const std::string&, OperationHost&);

// The window's batch: one operation per selected file, in order; the first
// error ends the batch. Returns that error's text, or "" when none came.
std::string RunBatch(Operation operation, const std::vector<std::string>& paths, OperationHost& state) {
  try {
    for (const std::string& path : paths) operation(path, state);
  } catch (const Error& e) {
    return e.what();
  }
  return {};
}

// The a.bvx a faulted batch left behind is whole: with the hook gone it
// gives back `original`.
void ExpectReadsBack(const TempDir& dir, test::TestHost& state, const Bytes& original) {
  state.Log().on_line = nullptr;
  state.SetTargetDirectory(dir.Path().string() + "/");
  EXPECT_EQ(DecompressFile(dir / "a.bvx", state), test::kConverted);
  EXPECT_EQ(dir.Read("a"), original);
}

const Bytes kFirst = test::RandomText(3 * 8703 + 10, "abcdefgh", 1);
const Bytes kSecond = test::RandomText(2 * 8703 + 20, "ijklmnop", 2);
const Bytes kThird = test::RandomText(8703 + 30, "qrstuvwx", 3);
// Files are read in chunks of up to 64 KiB; a change lands in the middle of
// reading only in files well beyond that, compressed or not.
const Bytes kLarge = test::RandomBytes(40 * 8703 + 5, 256, 4);

TEST(BatchFaultsTest, SourceRemovedInTheMiddleOfACompressionBatchEndsIt) {
  TempDir dir;
  test::TestHost state;
  const std::vector<std::string> paths = {dir.Write("a", kFirst), dir.Write("b", kSecond), dir.Write("c", kThird)};
  state.Log().on_line = [&](const std::string& line) {
    if (line == "Original file deleted!") ::unlink(paths[1].c_str());
  };
  EXPECT_EQ(RunBatch(CompressFile, paths, state), "Cannot open " + paths[1] + ": No such file or directory");

  EXPECT_FALSE(dir.Exists("a"));
  EXPECT_TRUE(dir.Exists("a.bvx"));
  EXPECT_FALSE(dir.Exists("b.bvx"));
  EXPECT_EQ(dir.Read("c"), kThird) << "the rest of the batch is left alone";
  EXPECT_FALSE(dir.Exists("c.bvx"));
  EXPECT_TRUE(test::TemporaryFiles(dir.Path()).empty());

  ExpectReadsBack(dir, state, kFirst);
}

TEST(BatchFaultsTest, CompressedFileRemovedInTheMiddleOfADecompressionBatchEndsIt) {
  TempDir dir;
  test::TestHost state;
  state.SetTargetDirectory(dir.Path().string() + "/");
  std::vector<std::string> paths;
  for (const auto& [name, content] : {std::pair{"a", kFirst}, {"b", kSecond}, {"c", kThird}}) {
    ASSERT_EQ(CompressFile(dir.Write(name, content), state), test::kConverted);
    paths.push_back(dir / name + ".bvx");
  }
  const Bytes third_bvx = dir.Read("c.bvx");
  state.Log().on_line = [&](const std::string& line) {
    if (line == "Compressed file(s) deleted!") ::unlink(paths[1].c_str());
  };
  EXPECT_EQ(RunBatch(DecompressFile, paths, state), "Cannot open " + paths[1] + ": No such file or directory");

  EXPECT_EQ(dir.Read("a"), kFirst);
  EXPECT_FALSE(dir.Exists("b"));
  EXPECT_FALSE(dir.Exists("c"));
  EXPECT_EQ(dir.Read("c.bvx"), third_bvx);
  EXPECT_TRUE(test::TemporaryFiles(dir.Path()).empty());
}

// The file being compressed is changed by someone else after its first
// block was read. A changed size means the stored size would be wrong, a
// change in place that the .bvx would hold parts of two versions: the
// compression fails and leaves no .bvx. A file removed while open can still
// be read to its end, so its .bvx is complete; only deleting it fails.
TEST(BatchFaultsTest, SourceChangedWhileItIsCompressed) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
    std::string error;  // after "<verb> <path>"
    bool complete_bvx;
  };
  const std::vector<Case> cases = {
      {"cut short", [](const std::string& path) { ::truncate(path.c_str(), 100); },
       ": the file changed while it was read", false},
      {"grown",
       [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app) << std::string(9000, 'x'); },
       ": the file changed while it was read", false},
      {"written to in place",
       [](const std::string& path) {
         std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
         file.seekp(20000);
         file << "changed";
       },
       ": the file changed while it was read", false},
      {"removed", [](const std::string& path) { ::unlink(path.c_str()); }, ": No such file or directory", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::TestHost state;
    // An old last-write time: a change made now shows even where file times
    // are coarser than the test.
    const std::string path = dir.Write("a", kLarge);
    test::SetLocalMtime(path, 2001, 2, 3);
    bool changed = false;
    state.Log().on_line = [&](const std::string& line) {
      if (!changed && line.find(" = ") != std::string::npos) {  // the first progress line
        changed = true;
        c.change(path);
      }
    };
    const std::string error = RunBatch(CompressFile, {path}, state);
    EXPECT_TRUE(changed);
    EXPECT_EQ(error, (c.complete_bvx ? "Cannot delete " : "Cannot compress ") + path + c.error);
    EXPECT_EQ(dir.Exists("a.bvx"), c.complete_bvx);
    EXPECT_TRUE(test::TemporaryFiles(dir.Path()).empty());
    if (c.complete_bvx) ExpectReadsBack(dir, state, kLarge);
  }
}

// A .bvx cut short while it is being decompressed: the partial output is
// dropped and the older file at the target stays.
TEST(BatchFaultsTest, CompressedFileCutWhileItIsDecompressed) {
  TempDir dir;
  test::TestHost state;
  state.SetTargetDirectory(dir.Path().string() + "/");
  state.SetDeleteOriginal(false);
  const std::string path = dir.Write("a", kLarge);
  test::SetLocalMtime(path, 2015, 1, 1);
  ASSERT_EQ(CompressFile(path, state), test::kConverted);
  dir.Write("a", "older copy");
  test::SetLocalMtime(path, 2000, 1, 1);
  const std::string bvx = dir / "a.bvx";
  const std::size_t full = dir.Read("a.bvx").size();

  bool cut = false;
  state.Log().on_line = [&](const std::string& line) {
    if (!cut && line.find(" = ") != std::string::npos) {
      cut = true;
      ::truncate(bvx.c_str(), static_cast<off_t>(full / 2));
    }
  };
  const std::string error = RunBatch(DecompressFile, {bvx}, state);
  EXPECT_TRUE(cut);
  EXPECT_EQ(error.rfind("Damaged compressed file " + bvx + ": ", 0), 0u) << error;
  EXPECT_EQ(dir.Read("a"), test::ToBytes("older copy"));
  EXPECT_TRUE(test::TemporaryFiles(dir.Path()).empty());
}

std::set<int> OpenDescriptors() {
  std::set<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  const int own = ::dirfd(dir);
  for (const dirent* entry; (entry = ::readdir(dir)) != nullptr;) {
    if (entry->d_name[0] != '.' && std::stoi(entry->d_name) != own) fds.insert(std::stoi(entry->d_name));
  }
  ::closedir(dir);
  return fds;
}

// Lowers the soft limit on open files for the life of the object.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    struct rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool Ok() const { return ok_; }

 private:
  struct rlimit saved_ {};
  bool ok_ = false;
};

// Many operations, good and failing, under a limit that leaves room for
// only a few more open files than one operation needs: a handle left open
// on any path would soon make an open fail with "Too many open files".
TEST(BatchFaultsTest, EveryPathClosesTheFilesItOpened) {
  TempDir dir;
  test::TestHost state;
  state.SetTargetDirectory(dir.Path().string() + "/");
  state.SetDeleteOriginal(false);
  state.SetDeleteCompressed(false);

  const Bytes content = test::RandomText(2 * 8703 + 5, "abcdefghij", 4);
  const std::string original = dir.Write("good", content);
  test::SetLocalMtime(original, 2015, 1, 1);
  ASSERT_EQ(CompressFile(original, state), test::kConverted);
  Bytes damaged = dir.Read("good.bvx");
  damaged.resize(damaged.size() - 7);
  dir.Write("damaged.bvx", damaged);
  Bytes wrong_check = dir.Read("good.bvx");
  wrong_check[12 + 4] ^= 0x10;  // the check value after the name "good"
  dir.Write("wrong-check.bvx", wrong_check);
  dir.Write("plain.bvx", "not a compressed file");
  dir.Write("empty", "");
  ::mkdir((dir / "folder").c_str(), 0755);
  dir.Write("blocked", "its .bvx name is a folder");
  ::mkdir((dir / "blocked.bvx").c_str(), 0755);
  state.SetScrambleFlag(1);
  state.SetPassword("key");
  dir.Write("secret", "scrambled");
  ASSERT_EQ(CompressFile(dir / "secret", state), test::kConverted);
  state.SetScrambleFlag(0);
  state.SetPassword("");

  struct Case {
    const char* name;
    Operation operation;
    std::string argument;
    std::function<void()> before;  // puts the directory in the state the case needs
    std::string error;             // "" for an operation that ends normally
  };
  const auto older_target = [&] { test::SetLocalMtime(dir.Write("good", "older"), 2000, 1, 1); };
  const std::vector<Case> cases = {
      // Reading the scrambled file below leaves ScrambleFlag set.
      {"compress", CompressFile, original, [&] { state.SetScrambleFlag(0); }, ""},
      {"decompress over an older file", DecompressFile, dir / "good.bvx", older_target, ""},
      {"refused: target as new", DecompressFile, dir / "good.bvx", [] {}, ""},
      {"missing file", CompressFile, dir / "missing", [] {}, "Cannot open"},
      {"folder as input", CompressFile, dir / "folder", [] {}, "Cannot open"},
      {"empty file", CompressFile, dir / "empty", [] {}, ""},
      {".bvx name is a folder", CompressFile, dir / "blocked", [] {}, "Cannot create"},
      {"not a compressed file", DecompressFile, dir / "plain.bvx", [] {}, ""},
      {"damaged file", DecompressFile, dir / "damaged.bvx", older_target, "Damaged compressed file"},
      {"wrong check value", DecompressFile, dir / "wrong-check.bvx", older_target, ""},
      {"scrambled, no password", DecompressFile, dir / "secret.bvx", [] {}, "A password is required"},
  };

  const std::set<int> open_before = OpenDescriptors();
  const OpenFileLimit limit(static_cast<rlim_t>(*open_before.rbegin() + 6));
  ASSERT_TRUE(limit.Ok());
  for (int round = 0; round < 10; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      c.before();
      std::string error;
      try {
        c.operation(c.argument, state);
      } catch (const Error& e) {
        error = e.what();
      }
      EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
      EXPECT_EQ(error.empty(), c.error.empty()) << error;
    }
  }
  EXPECT_EQ(OpenDescriptors(), open_before);
  EXPECT_EQ(dir.Read("good"), test::ToBytes("older")) << "the failing cases replaced nothing";
}

}  // namespace
}  // namespace brevox::detail
