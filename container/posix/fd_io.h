// Buffered reading and writing of open descriptors, and descriptors as byte
// streams (standard input and output, pipes, files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "container/byte_stream.h"

namespace brevox {

// Opens /dev/null on whichever of descriptors 0, 1 and 2 a program was
// started without. Otherwise the first files it opens take those numbers,
// and a message meant for standard error lands in an output file.
void OpenMissingStandardDescriptors();

// Writes all `count` bytes, retrying short writes and interruptions;
// raises FileError ("Cannot write <name>: ...") on failure.
void WriteAll(int fd, const std::uint8_t* data, std::size_t count, const std::string& name);

// Reads until `count` bytes or the end of the input (pipes deliver less per
// call); raises FileError ("Cannot read <name>: ...") on failure.
std::size_t ReadFully(int fd, void* buffer, std::size_t count, const std::string& name);

// Reads a descriptor in large chunks, so the many small reads of a .bvx
// file (a 4-byte record header, then its block) cost few system calls.
// Reads at least as large as the buffer go straight to the caller.
class ReadBuffer {
 public:
  std::size_t Read(int fd, void* out, std::size_t count, const std::string& name);
  // Passes over `count` bytes: what is buffered, then by seeking (`fd` must
  // name a regular file).
  std::uint64_t Skip(int fd, std::uint64_t count, const std::string& name);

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

// An open descriptor (not owned) as a byte source; `name` is for messages.
class FdSource : public ByteSource {
 public:
  FdSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  std::size_t Read(void* buffer, std::size_t count) override;

 private:
  int fd_;
  std::string name_;
  ReadBuffer buffer_;
};

// An open descriptor (not owned) as a buffered byte sink: call Flush when
// the output is complete, to learn of errors. Destroyed without it (an error
// on the way), the sink still writes out what it holds, as far as it can.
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

}  // namespace brevox
