// POSIX only: what stat() says, in the platform layer's terms.
#pragma once

#include <sys/stat.h>

#include <string>

#include "container/platform/file_info.h"

namespace brevox::detail {

FileTime ToFileTime(const struct timespec& t);
FileKind KindOfMode(mode_t mode);
FileIdentity IdentityFromStat(const struct stat& st);
FileInfo InfoFromStat(const std::string& path, const struct stat& st);

}  // namespace brevox::detail
