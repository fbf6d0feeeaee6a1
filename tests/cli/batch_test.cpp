// bvx's run over many files, in this process, with the platform layer's
// steps watched: with --rm every source goes only after its output and the
// output's folder are on disk, however many workers share the files; when
// sources stay, nothing waits for the disk at all.
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/bvx_actions.h"
#include "cli/bvx_options.h"
#include "cli/passwords.h"
#include "container/platform/paths.h"
#include "container/platform/test_steps.h"
#include "container/text_policy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace brevox::detail::cli {
namespace {

namespace fs = std::filesystem;

// One spelling of a path (Windows takes both separators).
std::string Spelled(const std::string& path) { return fs::path(path).lexically_normal().make_preferred().string(); }

// The steps of one run: for each path, where each kind of step first came.
class Steps {
 public:
  Steps() { WatchFileStepsForTest(&Steps::Watch, this); }
  ~Steps() { WatchFileStepsForTest(nullptr, nullptr); }
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;

  // Position of the first `step` on `path`; -1 when there was none.
  long At(FileStep step, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = first_.find({step, Spelled(path)});
    return found == first_.end() ? -1 : found->second;
  }
  // Position of the first step putting the folder of `path` on disk after
  // position `after`; -1 when there was none.
  long FolderAfter(const std::string& path, long after) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = static_cast<std::size_t>(after + 1); i < all_.size(); ++i) {
      if (all_[i].first == FileStep::kFolderOnDisk &&
          DirectoryPrefix(all_[i].second) == DirectoryPrefix(Spelled(path))) {
        return static_cast<long>(i);
      }
    }
    return -1;
  }
  std::size_t Count(FileStep step) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const auto& s : all_) n += s.first == step ? 1 : 0;
    return n;
  }

  std::string fail_on_disk;

 private:
  static int Watch(FileStep step, const std::string& path, void* context) {
    auto* self = static_cast<Steps*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->first_.emplace(std::make_pair(step, Spelled(path)), static_cast<long>(self->all_.size()));
    self->all_.emplace_back(step, Spelled(path));
    return step == FileStep::kFileOnDisk && Spelled(path) == Spelled(self->fail_on_disk) ? EIO : 0;
  }

  std::mutex mutex_;
  std::vector<std::pair<FileStep, std::string>> all_;
  std::map<std::pair<FileStep, std::string>, long> first_;
};

// Runs bvx with `arguments` in this process; returns its exit status.
int RunBvx(const std::vector<std::string>& arguments) {
  const BvxOptions options = ParseOptions(arguments);
  std::vector<FileReport> early;
  std::vector<std::string> files = CollectFiles(options, early);
  PasswordSource passwords(options.password_file);
  const TextPolicy text;
  const unsigned threads = options.threads == 0 ? 4 : options.threads;
  FileActions actions(options, passwords, text, 1, files);
  Batch batch(options, actions, std::move(files));
  return batch.Run(threads, early);
}

class BatchTest : public ::testing::Test {
 protected:
  // Files spread over two folders, each with content of its own.
  void MakeFiles(int count) {
    fs::create_directories(dir_.Path() / "one");
    fs::create_directories(dir_.Path() / "two");
    for (int i = 0; i < count; ++i) {
      const std::string name = std::string(i % 2 == 0 ? "one/" : "two/") + "f" + std::to_string(i);
      contents_[dir_ / name] = test::ToBytes("file " + std::to_string(i) + std::string(100 + i * 37, 'x'));
      dir_.Write(name, contents_[dir_ / name]);
    }
  }

  // With --rm, every source was removed after its output, and a folder
  // step for that output's folder, had come.
  void ExpectEachSourceWentAfterItsOutputWasOnDisk(Steps& steps, const std::string& suffix, bool compressing) {
    for (const auto& [original, content] : contents_) {
      const std::string source = compressing ? original : original + suffix;
      const std::string output = compressing ? original + suffix : original;
      SCOPED_TRACE(source);
      const long removed = steps.At(FileStep::kSourceRemoved, source);
      const long on_disk = steps.At(FileStep::kFileOnDisk, output);
      ASSERT_GE(removed, 0);
      ASSERT_GE(on_disk, 0);
      EXPECT_LT(steps.At(FileStep::kNamed, output), on_disk);
      EXPECT_LT(on_disk, removed);
      const long folder = steps.FolderAfter(output, steps.At(FileStep::kNamed, output));
      EXPECT_GE(folder, 0);
      EXPECT_LT(folder, removed);
      EXPECT_FALSE(fs::exists(source));
    }
  }

  test::TempDir dir_;
  std::map<std::string, test::Bytes> contents_;
};

TEST_F(BatchTest, WithRmSourcesGoOnlyOnceTheirOutputsAreOnDisk) {
  MakeFiles(40);
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string("-T ") + threads);
    {
      Steps steps;
      ASSERT_EQ(RunBvx({"-r", "--rm", "-q", "-T", threads, dir_.Path().string()}), kExitOk);
      ExpectEachSourceWentAfterItsOutputWasOnDisk(steps, ".bvx", true);
      // Each output waited for once; the folders far fewer times.
      EXPECT_EQ(steps.Count(FileStep::kFileOnDisk), contents_.size());
      EXPECT_LT(steps.Count(FileStep::kFolderOnDisk), contents_.size() / 4);
    }
    {
      Steps steps;
      ASSERT_EQ(RunBvx({"-d", "-r", "--rm", "-q", "-T", threads, dir_.Path().string()}), kExitOk);
      ExpectEachSourceWentAfterItsOutputWasOnDisk(steps, ".bvx", false);
    }
    for (const auto& [path, content] : contents_) EXPECT_EQ(test::ReadWholeFile(path), content) << path;
  }
}

// Sources that stay need no output on disk first: nothing waits for it.
TEST_F(BatchTest, WhenSourcesStayNothingWaitsForTheDisk) {
  MakeFiles(10);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-r", "-q", dir_.Path().string()},
        std::vector<std::string>{"-d", "-r", "-k", "-q", "-f", dir_.Path().string()}}) {
    Steps steps;
    ASSERT_EQ(RunBvx(arguments), kExitOk);
    EXPECT_EQ(steps.Count(FileStep::kNamed), contents_.size());
    EXPECT_EQ(steps.Count(FileStep::kFileOnDisk), 0u);
    EXPECT_EQ(steps.Count(FileStep::kFolderOnDisk), 0u);
    EXPECT_EQ(steps.Count(FileStep::kSourceRemoved), 0u);
  }
  for (const auto& [path, content] : contents_) {
    EXPECT_EQ(test::ReadWholeFile(path), content) << path;
    EXPECT_TRUE(fs::exists(path + ".bvx")) << path;
  }
}

// An output that cannot be brought to disk fails its file alone: its
// source stays and the output is gone; the others go on.
TEST_F(BatchTest, AnOutputThatCannotReachTheDiskKeepsItsSource) {
  MakeFiles(6);
  const std::string failing = dir_ / "two/f3";
  Steps steps;
  steps.fail_on_disk = failing + ".bvx";
  EXPECT_EQ(RunBvx({"-r", "--rm", "-q", "-T", "2", dir_.Path().string()}), kExitError);
  for (const auto& [path, content] : contents_) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fs::exists(path), path == failing);
    EXPECT_EQ(fs::exists(path + ".bvx"), path != failing);
  }
  EXPECT_EQ(test::ReadWholeFile(failing), contents_[failing]);
}

}  // namespace
}  // namespace brevox::detail::cli
