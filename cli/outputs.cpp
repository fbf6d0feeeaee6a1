#include "cli/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "container/errors.h"

namespace brevox::cli {

bool OutputClaims::Claim(const std::string& path) {
  // One key per file whatever the spelling: the folder's canonical path and
  // the name.
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  const std::filesystem::path key = std::filesystem::weakly_canonical(full.parent_path(), error) / full.filename();
  std::lock_guard<std::mutex> lock(mutex_);
  return claimed_.insert(key.string()).second;
}

RunInputs::RunInputs(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    struct stat st {};
    if (path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files_.emplace(st.st_dev, st.st_ino);
  }
}

bool RunInputs::Holds(const std::string& path) const {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && files_.count({st.st_dev, st.st_ino}) > 0;
}

OutputTarget::OutputTarget(const std::string& path, bool force, bool named) : path_(path) {
  if (path == "-") {
    kind_ = Kind::kStdout;
    return;
  }
  struct stat st {};
  device_ = ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
  if (device_ || (named && S_ISFIFO(st.st_mode))) kind_ = Kind::kStream;
  if (force) replaceable_ = IdentifyFile(path);
}

OutputTarget::~OutputTarget() {
  stream_.reset();
  if (device_fd_ >= 0) ::close(device_fd_);
}

ByteSink& OutputTarget::Open(const FileInfo* source) {
  switch (kind_) {
    case Kind::kStdout: return stream_.emplace(1, "standard output");
    case Kind::kStream:
      device_fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (device_fd_ < 0) throw FileError(SystemErrorText("Cannot open", path_, errno));
      return stream_.emplace(device_fd_, path_);
    case Kind::kFile: break;
  }
  return file_.emplace(path_, source);
}

bool OutputTarget::IsTerminal() const {
  if (kind_ == Kind::kStdout) return ::isatty(1) != 0;
  // Only a device can be one; a FIFO is not even opened here, as its
  // reader would take that for the end of the data.
  if (!device_) return false;
  const int fd = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool terminal = ::isatty(fd) != 0;
  ::close(fd);
  return terminal;
}

void OutputTarget::SetModified(DosDateTime time) {
  if (file_) file_->SetModified(time);
}

void OutputTarget::SetModified(const struct timespec& time) {
  if (file_) file_->SetModified(time);
}

void OutputTarget::Commit() {
  if (stream_) stream_->Flush();
  if (file_) file_->Commit(ReplaceRule::OnlyJudged(replaceable_));
}

}  // namespace brevox::cli
