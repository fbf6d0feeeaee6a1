// When outputs reach the disk and when their sources go, step by step (the
// platform layer's test seam): a source is never removed before its output
// and the output's folder are on disk, whether one operation pays for that
// alone or a batch of outputs pays for it together; an output that never
// got there, was replaced, or whose source changed keeps its source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "container/file_operations.h"
#include "container/platform/files.h"
#include "container/platform/paths.h"
#include "container/platform/test_steps.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"
#include "tests/support/test_host.h"

namespace brevox::detail {
namespace {

namespace fs = std::filesystem;

struct Step {
  FileStep step;
  std::string path;
};

// One spelling of a path (Windows takes both separators).
std::string Spelled(const std::string& path) { return fs::path(path).lexically_normal().make_preferred().string(); }

// Every step of the platform layer while it lives, in order; makes the
// kFileOnDisk step of `fail_on_disk` fail with EIO.
class StepRecorder {
 public:
  StepRecorder() { WatchFileStepsForTest(&StepRecorder::Watch, this); }
  ~StepRecorder() { WatchFileStepsForTest(nullptr, nullptr); }
  StepRecorder(const StepRecorder&) = delete;
  StepRecorder& operator=(const StepRecorder&) = delete;

  std::vector<Step> Steps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
  }
  // Where `step` on `path` first happened; steps.size() when it did not.
  std::size_t IndexOf(FileStep step, const std::string& path) {
    const std::vector<Step> all = Steps();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].step == step && all[i].path == Spelled(path)) return i;
    }
    return all.size();
  }
  std::size_t Count(FileStep step) {
    const std::vector<Step> all = Steps();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const Step& s) { return s.step == step; }));
  }
  // The first step that puts the folder of `path` on disk.
  std::size_t FolderIndexOf(const std::string& path) {
    const std::vector<Step> all = Steps();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].step == FileStep::kFolderOnDisk && DirectoryPrefix(all[i].path) == DirectoryPrefix(Spelled(path))) {
        return i;
      }
    }
    return all.size();
  }

  std::string fail_on_disk;

 private:
  static int Watch(FileStep step, const std::string& path, void* context) {
    auto* self = static_cast<StepRecorder*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->steps_.push_back({step, Spelled(path)});
    return step == FileStep::kFileOnDisk && Spelled(path) == Spelled(self->fail_on_disk) ? EIO : 0;
  }

  std::mutex mutex_;
  std::vector<Step> steps_;
};

void AppendTo(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

std::vector<std::string> TemporaryFilesIn(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".brevox-", 0) == 0) found.push_back(name);
  }
  return found;
}

class OutputBatchTest : public ::testing::Test {
 protected:
  // Sources a0 .. a<n-1>, each with its own content, and their outputs'
  // paths (a<i>.out).
  void MakeSources(int n) {
    for (int i = 0; i < n; ++i) {
      const std::string name = "a" + std::to_string(i);
      sources_.push_back(dir_.Write(name, "content of " + name));
      outputs_.push_back(dir_ / (name + ".out"));
    }
  }
  // Writes output i from source i (its bytes reversed) into `batch`.
  void JoinOutput(OutputBatch& batch, int i) {
    InputFile input(sources_[i]);
    std::string text(64, '\0');
    text.resize(input.Read(text.data(), text.size()));
    std::reverse(text.begin(), text.end());
    OutputFile output(outputs_[i], &input.Info());
    output.Write(text.data(), text.size());
    output.Commit(ReplaceRule::OnlyJudged(std::nullopt), batch, sources_[i], input);
  }
  std::string Reversed(int i) {
    std::string text = "content of a" + std::to_string(i);
    std::reverse(text.begin(), text.end());
    return text;
  }

  test::TempDir dir_;
  std::vector<std::string> sources_;
  std::vector<std::string> outputs_;
};

// Outputs take their names at once and reach the disk together; only then
// do the sources go, each after its own output and its folder.
TEST_F(OutputBatchTest, SourcesGoOnlyAfterEveryOutputOfTheBatchIsOnDisk) {
  MakeSources(5);
  StepRecorder recorder;
  OutputBatch batch;
  for (int i = 0; i < 5; ++i) JoinOutput(batch, i);
  EXPECT_EQ(batch.Size(), 5u);
  EXPECT_FALSE(batch.Full());
  // Named, not yet waited for: every source is still there.
  EXPECT_EQ(recorder.Count(FileStep::kNamed), 5u);
  EXPECT_EQ(recorder.Count(FileStep::kFileOnDisk), 0u);
  EXPECT_EQ(recorder.Count(FileStep::kFolderOnDisk), 0u);
  for (const std::string& source : sources_) EXPECT_TRUE(fs::exists(source)) << source;

  const std::vector<std::string> failures = batch.Settle();
  ASSERT_EQ(failures, std::vector<std::string>(5));
  EXPECT_EQ(batch.Size(), 0u);
  // One folder, put on disk once for the whole batch.
  EXPECT_EQ(recorder.Count(FileStep::kFolderOnDisk), 1u);
  const std::size_t first_removal = [&] {
    const std::vector<Step> steps = recorder.Steps();
    return static_cast<std::size_t>(
        std::find_if(steps.begin(), steps.end(), [](const Step& s) { return s.step == FileStep::kSourceRemoved; }) -
        steps.begin());
  }();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(sources_[i]);
    const std::size_t on_disk = recorder.IndexOf(FileStep::kFileOnDisk, outputs_[i]);
    const std::size_t removed = recorder.IndexOf(FileStep::kSourceRemoved, sources_[i]);
    ASSERT_LT(removed, recorder.Steps().size());
    EXPECT_LT(recorder.IndexOf(FileStep::kNamed, outputs_[i]), on_disk);
    EXPECT_LT(on_disk, first_removal);
    EXPECT_LT(recorder.FolderIndexOf(outputs_[i]), first_removal);
    EXPECT_FALSE(fs::exists(sources_[i]));
    EXPECT_EQ(dir_.Read(BaseName(outputs_[i])), test::ToBytes(Reversed(i)));
  }
  EXPECT_EQ(TemporaryFilesIn(dir_.Path()), std::vector<std::string>{});
}

// Whatever goes wrong for one output, its source stays and the others go
// on: one that never reached the disk (and is not left half there), one
// whose source was changed or replaced since it was read, one whose own
// name now holds another file.
TEST_F(OutputBatchTest, AnOutputThatMayNotBeWholeKeepsItsSource) {
  MakeSources(6);
  StepRecorder recorder;
  recorder.fail_on_disk = outputs_[1];
  OutputBatch batch;
  for (int i = 0; i < 6; ++i) JoinOutput(batch, i);
  // Changed after it was read: appended to, and replaced by another file.
  AppendTo(sources_[2], "more");
  const std::string other = dir_.Write("other", "another file");
  fs::rename(other, sources_[3]);
  // Another program's file under output 4's name (on Windows the batch's
  // open handle keeps any other file from taking that name).
#ifndef _WIN32
  const std::string stranger = dir_.Write("stranger", "not the output");
  fs::rename(stranger, outputs_[4]);
#endif

  const std::vector<std::string> failures = batch.Settle();
  ASSERT_EQ(failures.size(), 6u);
  EXPECT_EQ(failures[0], "");
  EXPECT_EQ(failures[1].rfind("Cannot write " + outputs_[1] + ": ", 0), 0u) << failures[1];
  EXPECT_EQ(failures[2], sources_[2] + " was replaced or changed while it was read; not deleted");
  EXPECT_EQ(failures[3], sources_[3] + " was replaced or changed while it was read; not deleted");
#ifndef _WIN32
  EXPECT_EQ(failures[4], outputs_[4] + " was replaced after it was written; " + sources_[4] + " not deleted");
#endif
  EXPECT_EQ(failures[5], "");

  EXPECT_FALSE(fs::exists(sources_[0]));
  EXPECT_FALSE(fs::exists(outputs_[1])) << "an output that may not be on disk is left as if whole";
  EXPECT_EQ(dir_.Read("a1"), test::ToBytes("content of a1"));
  EXPECT_EQ(dir_.Read("a2"), test::ToBytes("content of a2more"));
  EXPECT_EQ(dir_.Read("a2.out"), test::ToBytes(Reversed(2)));
  EXPECT_EQ(dir_.Read("a3"), test::ToBytes("another file"));
#ifndef _WIN32
  EXPECT_EQ(dir_.Read("a4"), test::ToBytes("content of a4"));
  EXPECT_EQ(dir_.Read("a4.out"), test::ToBytes("not the output"));
#endif
  EXPECT_FALSE(fs::exists(sources_[5]));
  EXPECT_EQ(recorder.IndexOf(FileStep::kSourceRemoved, sources_[1]), recorder.Steps().size());
  EXPECT_EQ(TemporaryFilesIn(dir_.Path()), std::vector<std::string>{});
}

// A source written to while it was read is kept. (On Windows nobody can
// write to it while it is open for reading.)
#ifndef _WIN32
TEST_F(OutputBatchTest, ASourceWrittenToWhileReadIsKept) {
  MakeSources(1);
  OutputBatch batch;
  {
    InputFile input(sources_[0]);
    OutputFile output(outputs_[0], &input.Info());
    output.Write("x", 1);
    AppendTo(sources_[0], "more");
    output.Commit(ReplaceRule::OnlyJudged(std::nullopt), batch, sources_[0], input);
  }
  EXPECT_EQ(batch.Settle(),
            std::vector<std::string>{sources_[0] + " was replaced or changed while it was read; not deleted"});
  EXPECT_TRUE(fs::exists(sources_[0]));
  EXPECT_TRUE(fs::exists(outputs_[0]));
}
#endif

// A batch dropped before it is settled (an error, the end of a program)
// removes no source, and leaves each output whole under its name.
TEST_F(OutputBatchTest, AnUnsettledBatchRemovesNothing) {
  MakeSources(3);
  StepRecorder recorder;
  {
    OutputBatch batch;
    for (int i = 0; i < 3; ++i) JoinOutput(batch, i);
  }
  EXPECT_EQ(recorder.Count(FileStep::kSourceRemoved), 0u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dir_.Read("a" + std::to_string(i)), test::ToBytes("content of a" + std::to_string(i)));
    EXPECT_EQ(dir_.Read(BaseName(outputs_[i])), test::ToBytes(Reversed(i)));
  }
  EXPECT_EQ(TemporaryFilesIn(dir_.Path()), std::vector<std::string>{});
}

// A batch is full at its capacity (each output holds a descriptor).
TEST_F(OutputBatchTest, FullAtItsCapacity) {
  MakeSources(3);
  OutputBatch batch(2);
  JoinOutput(batch, 0);
  EXPECT_FALSE(batch.Full());
  JoinOutput(batch, 1);
  EXPECT_TRUE(batch.Full());
  EXPECT_EQ(batch.Settle(), std::vector<std::string>(2));
  EXPECT_FALSE(batch.Full());
}

// One output on its own: the safe default waits for the disk before the
// name (a source may be deleted right after), the other way not at all.
TEST_F(OutputBatchTest, ACommitWaitsForTheDiskOnlyWhenAskedTo) {
  struct Case {
    Durability durability;
    std::vector<FileStep> steps;
  };
  for (const Case& c : {Case{Durability::kAtCommit, {FileStep::kFileOnDisk, FileStep::kNamed, FileStep::kFolderOnDisk}},
                        Case{Durability::kLeftToSystem, {FileStep::kNamed}}}) {
    SCOPED_TRACE(static_cast<int>(c.durability));
    const std::string path = dir_ / "single.out";
    fs::remove(path);
    StepRecorder recorder;
    OutputFile output(path);
    output.Write("abc", 3);
    output.Commit(ReplaceRule::OnlyJudged(std::nullopt), c.durability);
    std::vector<FileStep> steps;
    for (const Step& s : recorder.Steps()) {
      steps.push_back(s.step);
      EXPECT_EQ(s.path, Spelled(path));
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(dir_.Read("single.out"), test::ToBytes("abc"));
  }
}

// An output at the safe default that cannot reach the disk never takes its
// name.
TEST_F(OutputBatchTest, ACommitThatCannotReachTheDiskLeavesNothing) {
  const std::string path = dir_ / "single.out";
  StepRecorder recorder;
  recorder.fail_on_disk = path;
  OutputFile output(path);
  output.Write("abc", 3);
  EXPECT_THROW(output.Commit(ReplaceRule::OnlyJudged(std::nullopt)), FileError);
  EXPECT_EQ(recorder.Count(FileStep::kNamed), 0u);
  EXPECT_FALSE(fs::exists(path));
}

// The window program's operations delete their source only after the
// output and its folder are on disk, one file at a time.
TEST_F(OutputBatchTest, TheWindowProgramDeletesASourceOnlyOnceItsOutputIsOnDisk) {
  const std::string original = dir_.Write("a.txt", test::ToBytes(std::string(20000, 'q') + "tail"));
  test::TestHost host;
  host.SetTargetDirectory(dir_.Path().string() + "/");
  host.SetDeleteOriginal(true);
  host.SetDeleteCompressed(true);
  const std::string packed = original + ".bvx";
  struct Case {
    const char* what;
    std::string source, output;
  };
  for (const Case& c : {Case{"compress", original, packed}, Case{"decompress", packed, original}}) {
    SCOPED_TRACE(c.what);
    StepRecorder recorder;
    const FileOutcome outcome = c.source == original ? CompressFile(c.source, host) : DecompressFile(c.source, host);
    ASSERT_EQ(outcome, test::kConverted);
    const std::size_t removed = recorder.IndexOf(FileStep::kSourceRemoved, c.source);
    ASSERT_LT(removed, recorder.Steps().size());
    EXPECT_LT(recorder.IndexOf(FileStep::kFileOnDisk, c.output), recorder.IndexOf(FileStep::kNamed, c.output));
    EXPECT_LT(recorder.IndexOf(FileStep::kNamed, c.output), removed);
    EXPECT_LT(recorder.FolderIndexOf(c.output), removed);
    EXPECT_FALSE(fs::exists(c.source));
  }
  EXPECT_EQ(dir_.Read("a.txt"), test::ToBytes(std::string(20000, 'q') + "tail"));
}

}  // namespace
}  // namespace brevox::detail
