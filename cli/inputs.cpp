#include "cli/inputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "container/errors.h"
#include "container/operation_rules.h"

namespace brevox::cli {
std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

CompressionInput::CompressionInput(const std::string& path) {
  if (path == "-") {
    struct stat st {};
    if (::fstat(0, &st) == 0 && S_ISREG(st.st_mode)) {
      // A file given as standard input is read in place, from where it stands.
      // (Past its end, nothing is left to read.)
      const off_t at = std::max<off_t>(::lseek(0, 0, SEEK_CUR), 0);
      size_ = at < st.st_size ? static_cast<std::uint64_t>(st.st_size - at) : 0;
      source_ = &fd_source_.emplace(0, InputName("-"));
      time_ = ToDosDateTime(std::time(nullptr));
      return;
    }
    CopyStream(0, InputName("-"));
    return;
  }
  file_.emplace(path, InputFile::Kinds::kAlsoStreams);
  if (file_->IsRegular()) {
    size_ = file_->Info().size;
    time_ = file_->Info().time;
    source_ = &*file_;
    return;
  }
  CopyStream(file_->Descriptor(), path);
}

CompressionInput::~CompressionInput() {
  if (copy_fd_ >= 0) ::close(copy_fd_);
}

void CompressionInput::CopyStream(int fd, const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/bvx-input-XXXXXX";
  copy_fd_ = ::mkstemp(pattern.data());
  if (copy_fd_ < 0) throw FileError(SystemErrorText("Cannot create", pattern, errno));
  ::unlink(pattern.c_str());
  {
    FdSource in(fd, name);
    FdSink out(copy_fd_, "a temporary copy of " + name);
    std::vector<std::uint8_t> buffer(1 << 16);
    // One byte past the limit is enough to know the input does not fit.
    while (size_ <= kLargestOriginal) {
      const std::size_t got = in.Read(buffer.data(), buffer.size());
      if (got == 0) break;
      out.Write(buffer.data(), got);
      size_ += got;
    }
    out.Flush();
  }
  if (::lseek(copy_fd_, 0, SEEK_SET) != 0) throw FileError(SystemErrorText("Cannot read", "a temporary copy", errno));
  source_ = &fd_source_.emplace(copy_fd_, name);
  time_ = ToDosDateTime(std::time(nullptr));
}

CompressedInput::CompressedInput(const std::string& path, bool force) {
  int fd = 0;
  if (path == "-") {
    source_ = &stdin_.emplace(0, InputName("-"));
  } else {
    file_.emplace(path, InputFile::Kinds::kAlsoStreams);
    fd = file_->Descriptor();
    source_ = &*file_;
  }
  if (!force && ::isatty(fd)) throw Error("compressed data not read from a terminal; use -f to force it");
}

}  // namespace brevox::cli
