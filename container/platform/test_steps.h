// Test builds: a test in the same process may follow, in the order they
// happen, the steps that decide whether a file can be lost (an output put
// on disk, given its name, a source removed), and make a step fail as if
// the system had refused it. Builds that ship (BREVOX_TEST_HOOKS off) have
// no such seam.
#pragma once

#include <string>

namespace brevox::detail {

enum class FileStep {
  kFileOnDisk,     // about to wait until an output's bytes are on disk (its final path)
  kNamed,          // an output has just taken its name
  kFolderOnDisk,   // about to put the names of an output's folder on disk (the output's path)
  kSourceRemoved,  // a source has just been removed
};

// Sees each step and what it is done to; a non-zero return (a system error
// number) makes a kFileOnDisk step fail with that error.
using FileStepWatcher = int (*)(FileStep step, const std::string& path, void* context);

#if BREVOX_TEST_HOOKS
// Set while nothing else runs; nullptr stops watching. The watcher may be
// called from several threads at once.
void WatchFileStepsForTest(FileStepWatcher watcher, void* context);
int FileStepForTest(FileStep step, const std::string& path);
#else
inline int FileStepForTest(FileStep, const std::string&) { return 0; }
#endif

}  // namespace brevox::detail
