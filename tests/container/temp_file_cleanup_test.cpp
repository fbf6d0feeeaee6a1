// A signal removes every unfinished output, however many are open at once
// (bvx -T may run hundreds of workers), and names the program.
#include "container/platform/temp_file_cleanup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "container/platform/files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace brevox::detail {
namespace {

TEST(TemporaryFileCleanupTest, SignalRemovesEveryUnfinishedOutput) {
  for (const int count : {1, 64, 65, 300}) {
    SCOPED_TRACE(count);
    test::TempDir dir;
    int err_pipe[2];
    ASSERT_EQ(::pipe(err_pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(err_pipe[1], 2);
      RemoveTemporaryFilesOnInterrupt("cleanup-test");
      std::vector<std::unique_ptr<OutputFile>> outputs;
      for (int i = 0; i < count; ++i) {
        outputs.push_back(std::make_unique<OutputFile>(dir / ("out" + std::to_string(i))));
        outputs.back()->Write("partial", 7);
      }
      // Some outputs finished before the signal: their slots are reused.
      outputs.resize(static_cast<std::size_t>(count) / 2);
      for (int i = 0; i < count / 2; ++i) {
        outputs.push_back(std::make_unique<OutputFile>(dir / ("again" + std::to_string(i))));
      }
      ::raise(SIGTERM);
      ::_exit(0);  // not reached
    }
    ::close(err_pipe[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(test::ReadAllFrom(err_pipe[0]), "cleanup-test: interrupted.\n");
    ::close(err_pipe[0]);
    EXPECT_TRUE(test::TemporaryFiles(dir.Path()).empty()) << test::TemporaryFiles(dir.Path()).size() << " left";
  }
}

}  // namespace
}  // namespace brevox::detail
