#include "cli/inputs.h"

#include <ctime>
#include <vector>

#include "container/errors.h"
#include "container/operation_rules.h"

namespace brevox::detail::cli {
std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

CompressionInput::CompressionInput(const std::string& path) {
  if (path == "-") {
    const std::optional<FileInfo> in = DescribeDescriptor(kStandardInput);
    if (in && in->kind == FileKind::kRegular) {
      // A file given as standard input is read in place, from where it stands.
      size_ = BytesLeftInFile(kStandardInput);
      source_ = &fd_source_.emplace(kStandardInput, InputName("-"));
      time_ = ToDosDateTime(std::time(nullptr));
      return;
    }
    CopyStream(kStandardInput, InputName("-"));
    return;
  }
  file_.emplace(path, InputFile::Kinds::kAlsoStreams);
  // A file the system makes up as it is read (/proc/cpuinfo) says its size
  // is 0: read to its end like a stream, it is empty only if nothing comes.
  if (file_->IsRegular() && file_->Info().size > 0) {
    size_ = file_->Info().size;
    time_ = file_->Info().time;
    source_ = &*file_;
    return;
  }
  CopyStream(file_->Handle(), path);
  if (file_->IsRegular()) time_ = file_->Info().time;
}

CompressionInput::~CompressionInput() {
  if (copy_fd_ >= 0) CloseDescriptor(copy_fd_);
}

void CompressionInput::CopyStream(Descriptor fd, const std::string& name) {
  copy_fd_ = CreateAnonymousTemporaryFile();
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
  Rewind(copy_fd_, "a temporary copy of " + name);
  source_ = &fd_source_.emplace(copy_fd_, name);
  time_ = ToDosDateTime(std::time(nullptr));
}

CompressedInput::CompressedInput(const std::string& path, bool force) {
  Descriptor fd = kStandardInput;
  if (path == "-") {
    source_ = &stdin_.emplace(kStandardInput, InputName("-"));
  } else {
    file_.emplace(path, InputFile::Kinds::kAlsoStreams);
    fd = file_->Handle();
    source_ = &*file_;
  }
  if (!force && IsTerminal(fd)) throw Error("compressed data not read from a terminal; use -f to force it");
}

}  // namespace brevox::detail::cli
