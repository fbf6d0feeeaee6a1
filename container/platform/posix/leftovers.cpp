#include "container/platform/leftovers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevox::detail {

bool RemoveIfAbandoned(const std::string& path, std::int64_t now, std::int64_t age) {
  // Not through a final link, and without waiting on a FIFO put there.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat opened {};
  struct stat named {};
  // The lock is the writer's: taken, nobody is writing. The name must still
  // be the file judged when it is removed.
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1 &&
      static_cast<std::int64_t>(opened.st_ctim.tv_sec) <= now - age && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
    removed = ::unlink(path.c_str()) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace brevox::detail
