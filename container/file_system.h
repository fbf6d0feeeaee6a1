// The file services the whole-file operations rely on, on POSIX.
//
// Output is never written in place: OutputFile writes a temporary file in the
// target's directory and renames it over the target only once it is complete
// and flushed to disk, so an error or an interruption never leaves a partial
// file behind and never destroys the file being replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "dos_time.h"

namespace brevox {

struct FileInfo {
  std::string name;    // last path component
  std::uint64_t size;  // full size; the format keeps the low 32 bits
  DosDateTime time;    // last-write time as a local DOS date-time
  bool is_directory;
  std::uint32_t permissions = 0666;  // the mode's permission bits
};

// What a directory search reports for `path`, without following a final
// symbolic link (a link, even a dangling one, is an existing entry).
std::optional<FileInfo> FindFile(const std::string& path);

// True when both paths name the same existing file (after links).
bool SameFile(const std::string& a, const std::string& b);

// "dir/name" -> "name"; "name" -> "name".
std::string BaseName(const std::string& path);
// "dir/name" -> "dir/"; "name" -> "".
std::string DirectoryPrefix(const std::string& path);

// Reads a descriptor in large chunks, so the many small reads of a .bvx
// file (a 4-byte record header, then its block) cost few system calls.
// Reads at least as large as the buffer go straight to the caller.
class ReadBuffer {
 public:
  std::size_t Read(int fd, void* out, std::size_t count, const std::string& name);

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 16;
  std::unique_ptr<std::uint8_t[]> bytes_;  // allocated on first use, not zero-filled
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

// Collects writes into large ones; Flush writes what is held.
class WriteBuffer {
 public:
  void Write(int fd, const void* data, std::size_t count, const std::string& name);
  void Flush(int fd, const std::string& name);

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 16;
  std::unique_ptr<std::uint8_t[]> bytes_;  // allocated on first use, not zero-filled
  std::size_t used_ = 0;
};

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
  const std::string& Path() const { return path_; }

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

  const std::string& FinalPath() const { return final_path_; }

 private:
  void Discard();

  std::string final_path_;
  std::string temp_path_;
  int fd_ = -1;
  int cleanup_slot_ = -1;
  WriteBuffer buffer_;
};

// Standard input and output, or any open descriptor, as byte streams.
class FdSource : public ByteSource {
 public:
  FdSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  std::size_t Read(void* buffer, std::size_t count) override;

 private:
  int fd_;
  std::string name_;
  ReadBuffer buffer_;
};

// Buffered: call Flush when the output is complete, to learn of errors.
// Destroyed without it (an error on the way), the sink still writes out
// what it holds, as far as it can.
class FdSink : public ByteSink {
 public:
  FdSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~FdSink() override;
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;

  void Write(const void* data, std::size_t count) override;
  void Flush();

 private:
  int fd_;
  std::string name_;
  WriteBuffer buffer_;
};

// Discards everything; for checking a file without writing it.
class NullSink : public ByteSink {
 public:
  void Write(const void*, std::size_t) override {}
};

void RemoveFile(const std::string& path);

// Sets only the last-write time; returns false when that fails.
bool SetFileTime(const std::string& path, DosDateTime time);

// Full path of the running executable.
std::string ProgramPath();

// Process-wide signal set-up, once at start: SIGINT, SIGTERM and SIGHUP
// (unless the process was started ignoring them) remove unfinished
// temporary files and print "brevox: interrupted." before the process dies
// of the signal; SIGXFSZ is ignored, so exceeding the file-size limit is an
// ordinary write error.
void RemoveTemporaryFilesOnSignals();

}  // namespace brevox
