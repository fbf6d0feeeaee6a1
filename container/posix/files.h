// The files the whole-file operations read and write.
//
// Output is never written in place: OutputFile writes a temporary file in the
// target's folder and renames it over the target only once it is complete
// and flushed to disk, so an error or an interruption never leaves a partial
// file behind and never destroys the file being replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "container/byte_stream.h"
#include "container/dos_time.h"
#include "container/posix/fd_io.h"
#include "container/posix/file_info.h"
#include "container/posix/temp_file_cleanup.h"

namespace brevox {

class InputFile : public ByteSource {
 public:
  // Opens a regular file (or what a link to one names) for reading.
  explicit InputFile(const std::string& path);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads up to `count` bytes; fewer only at the end of the file.
  std::size_t Read(void* buffer, std::size_t count) override;

  const FileInfo& Info() const { return info_; }

 private:
  std::string path_;
  int fd_ = -1;
  FileInfo info_{};
  ReadBuffer buffer_;
};

class OutputFile : public ByteSink {
 public:
  // Starts a new file that will replace `final_path` on Commit. It is
  // readable and writable by no one the process's umask or `permissions`
  // exclude: a file made from a private file stays private.
  explicit OutputFile(const std::string& final_path, std::uint32_t permissions = 0666);
  // Without Commit, the temporary file is removed and `final_path` untouched.
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const void* data, std::size_t count) override;

  // Flushes to disk, stamps the last-write time when given (a failure there
  // is ignored), and renames the file over the target.
  void Commit(std::optional<DosDateTime> time = std::nullopt);

 private:
  void Discard();

  std::string final_path_;
  std::string temp_path_;
  int fd_ = -1;
  TemporaryFileGuard cleanup_;
  WriteBuffer buffer_;
};

void RemoveFile(const std::string& path);

}  // namespace brevox
