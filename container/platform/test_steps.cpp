#include "container/platform/test_steps.h"

#if BREVOX_TEST_HOOKS
namespace brevox::detail {
namespace {

FileStepWatcher watcher_in_use = nullptr;
void* watcher_context = nullptr;

}  // namespace

void WatchFileStepsForTest(FileStepWatcher watcher, void* context) {
  watcher_in_use = watcher;
  watcher_context = context;
}

int FileStepForTest(FileStep step, const std::string& path) {
  return watcher_in_use != nullptr ? watcher_in_use(step, path, watcher_context) : 0;
}

}  // namespace brevox::detail
#endif
