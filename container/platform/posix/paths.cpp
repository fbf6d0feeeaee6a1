#include "container/platform/paths.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace brevox::detail {

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryPrefix(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsUsableFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

namespace {

// N for "/dev/fd/N" and "/proc/P/fd/N" (P a process number, self or
// thread-self); -1 for any other path.
int DescriptorNamed(const std::string& path) {
  std::string_view rest = path;
  if (rest.starts_with("/dev/fd/")) {
    rest.remove_prefix(8);
  } else if (rest.starts_with("/proc/")) {
    rest.remove_prefix(6);
    const std::size_t fd_part = rest.find("/fd/");
    if (fd_part == std::string_view::npos) return -1;
    const std::string_view process = rest.substr(0, fd_part);
    const bool named = process == "self" || process == "thread-self" ||
                       (!process.empty() && process.find_first_not_of("0123456789") == std::string_view::npos);
    if (!named) return -1;
    rest.remove_prefix(fd_part + 4);
  } else {
    return -1;
  }
  if (rest.empty() || rest.size() > 9 || rest.find_first_not_of("0123456789") != std::string_view::npos) return -1;
  int n = 0;
  for (const char digit : rest) n = 10 * n + (digit - '0');
  return n;
}

}  // namespace

bool NamesDescriptor(const std::string& path, Descriptor fd) {
  std::string at = path;
  for (int hop = 0; hop < 40; ++hop) {  // the system's own limit on links in a row
    const int n = DescriptorNamed(at);
    if (n >= 0) return fd < 0 || n == fd;
    std::vector<char> target(PATH_MAX);
    const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return false;
    const std::string next(target.data(), static_cast<std::size_t>(length));
    at = next.front() == '/' ? next : DirectoryPrefix(at) + next;
  }
  return false;
}

std::string ProgramPath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

bool ChangeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::string folder = CurrentDirectory();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + path;
}

}  // namespace brevox::detail
