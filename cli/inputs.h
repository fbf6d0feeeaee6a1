// Where bvx reads: files, standard input, FIFOs, /dev/stdin and process
// substitutions. The format stores the original's size before its data, so
// an input to compress whose size is not known in advance (a pipe) is first
// copied into a temporary file that nobody else sees, stopping at the size limit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "container/byte_stream.h"
#include "container/dos_time.h"
#include "container/platform/fd_io.h"
#include "container/platform/files.h"

namespace brevox::detail::cli {

// How messages name an input: "-" is standard input.
std::string InputName(const std::string& path);

// An input to compress, with its size known before its data is read.
class CompressionInput {
 public:
  // `path` is a file name or "-" for standard input.
  explicit CompressionInput(const std::string& path);
  ~CompressionInput();
  CompressionInput(const CompressionInput&) = delete;
  CompressionInput& operator=(const CompressionInput&) = delete;

  ByteSource& Source() { return *source_; }
  // Beyond the format's limit, the copy of a stream stops one chunk past
  // it: Size() then only says that the input is too large.
  std::uint64_t Size() const { return size_; }
  // The input as a file on disk (its name, time, permissions): nothing for
  // standard input and streams.
  const InputFile* Opened() const { return file_ && file_->IsRegular() ? &*file_ : nullptr; }
  const FileInfo* File() const { return Opened() != nullptr ? &Opened()->Info() : nullptr; }
  // The last-write time to store: the file's, or now for a stream.
  DosDateTime Time() const { return time_; }

 private:
  void CopyStream(Descriptor fd, const std::string& name);

  std::optional<InputFile> file_;
  std::optional<FdSource> fd_source_;
  ByteSource* source_ = nullptr;
  std::uint64_t size_ = 0;
  DosDateTime time_ = 0;
  Descriptor copy_fd_ = -1;  // the copy of a stream, gone once closed
};

// An input to decompress or check: read as it comes.
class CompressedInput {
 public:
  // `path` is a file name or "-" for standard input. Unless `force`,
  // compressed data is not read from a terminal.
  CompressedInput(const std::string& path, bool force);

  ByteSource& Source() { return *source_; }
  // The input as a file on disk: nothing for standard input and streams.
  const InputFile* Opened() const { return file_ && file_->IsRegular() ? &*file_ : nullptr; }
  const FileInfo* File() const { return Opened() != nullptr ? &Opened()->Info() : nullptr; }

 private:
  std::optional<InputFile> file_;
  std::optional<FdSource> stdin_;
  ByteSource* source_ = nullptr;
};

}  // namespace brevox::detail::cli
