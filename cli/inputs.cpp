#include "cli/inputs.h"

#include <ctime>

#include "container/errors.h"
#include "container/operation_rules.h"

namespace brevox::detail::cli {
std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

CompressionInput::CompressionInput(const std::string& path) {
  // A stream stores the time it was read (it has none of its own).
  time_ = ToDosDateTime(std::time(nullptr));
  if (path == "-") {
    const std::optional<FileInfo> in = DescribeDescriptor(kStandardInput);
    // A file given as standard input is read in place, from where it stands.
    if (in && in->kind == FileKind::kRegular) size_ = BytesLeftInFile(kStandardInput);
    source_ = &fd_source_.emplace(kStandardInput, InputName("-"));
    return;
  }
  file_.emplace(path, InputFile::Kinds::kAlsoStreams);
  // A file the system makes up as it is read (/proc/cpuinfo) says its size
  // is 0: read to its end like a stream, it is empty only if nothing comes.
  if (file_->IsRegular() && file_->Info().size > 0) {
    size_ = file_->Info().size;
    time_ = file_->Info().time;
    source_ = &*file_;
  } else {
    // A FIFO or device, or a made-up file: whatever its time stamp says
    // while it is written into, it is read as a stream. A made-up file
    // keeps its time.
    source_ = &fd_source_.emplace(file_->Handle(), path);
    if (file_->IsRegular()) time_ = file_->Info().time;
  }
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
