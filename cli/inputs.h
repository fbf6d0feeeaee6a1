// Where bvx reads: files, standard input, FIFOs, /dev/stdin and process
// substitutions. An input to compress whose size is not known in advance (a
// pipe) is read as it comes; the writer stores its size once it has ended
// (container/size_at_end_output.h).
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

// An input to compress: a file, whose size is known before its data is
// read, or a stream, whose size is not.
class CompressionInput {
 public:
  // `path` is a file name or "-" for standard input.
  explicit CompressionInput(const std::string& path);
  CompressionInput(const CompressionInput&) = delete;
  CompressionInput& operator=(const CompressionInput&) = delete;

  ByteSource& Source() { return *source_; }
  // The size, when known before the data (a regular file).
  std::optional<std::uint64_t> Size() const { return size_; }
  // The input as a file on disk (its name, time, permissions): nothing for
  // standard input and streams.
  const InputFile* Opened() const { return file_ && file_->IsRegular() ? &*file_ : nullptr; }
  const FileInfo* File() const { return Opened() != nullptr ? &Opened()->Info() : nullptr; }
  // The last-write time to store: the file's, or now for a stream.
  DosDateTime Time() const { return time_; }

 private:
  std::optional<InputFile> file_;
  std::optional<FdSource> fd_source_;
  ByteSource* source_ = nullptr;
  std::optional<std::uint64_t> size_;
  DosDateTime time_ = 0;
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
