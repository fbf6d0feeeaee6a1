#include "container/leftover_files.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "container/platform/directory.h"
#include "container/platform/file_info.h"
#include "container/platform/leftovers.h"
#include "container/platform/paths.h"
#include "container/platform/test_pause.h"

namespace brevox::detail {

std::vector<std::string> RemoveLeftovers(const std::string& folder, std::int64_t now) {
  std::vector<std::string> removed;
  const DirectoryListing listing = ListDirectory(folder.empty() ? "." : folder);
  for (const DirectoryEntry& entry : listing.entries) {
    if (entry.kind != FileKind::kRegular || !IsTemporaryFileName(entry.name)) continue;
    if (RemoveIfAbandoned(JoinPath(folder, entry.name), now, kLeftoverAge)) removed.push_back(entry.name);
  }
  std::sort(removed.begin(), removed.end());
  return removed;
}

std::int64_t LeftoverClock() { return static_cast<std::int64_t>(std::time(nullptr)) + TestClockOffset(); }

std::vector<std::string> RemoveLeftoversOnce(const std::string& output_path, std::int64_t now) {
  static std::mutex mutex;
  static std::set<std::pair<std::uint64_t, std::uint64_t>> swept;
  const std::string folder = DirectoryPrefix(output_path);
  // Known by its identity, so that two spellings of one folder are one.
  const std::optional<FileInfo> info = FindTarget(folder.empty() ? "." : folder);
  if (!info || !info->IsDirectory()) return {};
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!swept.emplace(info->identity.device, info->identity.file).second) return {};
  }
  return RemoveLeftovers(folder, now);
}

}  // namespace brevox::detail
