// Open streams (standard input and output, pipes, devices, files): buffered
// reads and writes, and descriptors as byte streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "container/byte_stream.h"

namespace brevox::detail {

// An open stream. On POSIX a file descriptor; on Windows a C runtime
// descriptor over the system's handle (standard streams keep their usual
// numbers on both).
using Descriptor = int;
inline constexpr Descriptor kStandardInput = 0;
inline constexpr Descriptor kStandardOutput = 1;
inline constexpr Descriptor kStandardError = 2;

// Start of a program: standard streams carry bytes unchanged, and a
// missing one (a program started with descriptor 0, 1 or 2 closed) gets the
// null device opened the other way round (for reading where the program
// writes, for writing where it reads). Otherwise the first files it opens
// would take those numbers, and a message meant for standard error land in
// an output file; and using a closed stream still fails, as it would have
// ("Bad file descriptor"), instead of taking data into nowhere.
void PrepareStandardStreams();

// Writes all `count` bytes, retrying short writes and interruptions;
// raises FileError ("Cannot write <name>: ...") on failure.
void WriteAll(Descriptor fd, const std::uint8_t* data, std::size_t count, const std::string& name);

// Reads until `count` bytes or the end of the input (pipes deliver less per
// call); raises FileError ("Cannot read <name>: ...") on failure.
std::size_t ReadFully(Descriptor fd, void* buffer, std::size_t count, const std::string& name);

// One read of up to `count` bytes, repeated only when a signal interrupts
// it; 0 at the end of the input. Raises FileError ("Cannot read ...").
std::size_t ReadOnce(Descriptor fd, void* buffer, std::size_t count, const std::string& name);

// Moves up to `count` bytes on in the regular file open as `fd`, not past
// its end; returns how far it moved. Raises FileError.
std::uint64_t SkipInFile(Descriptor fd, std::uint64_t count, const std::string& name);

// True when `fd` is a terminal (a console on Windows).
bool IsTerminal(Descriptor fd);

// True when the device at `path` is a terminal (it is opened without
// waiting and closed again).
bool IsTerminalDevice(const std::string& path);

// Opens an existing device or FIFO to write into it (never creates or
// truncates anything); raises FileError.
Descriptor OpenForWritingInto(const std::string& path);
void CloseDescriptor(Descriptor fd);
// Makes the system write what it holds of `fd`'s data to the device itself
// (a disk written into: its errors show here); raises FileError ("Cannot
// write <name>: ...").
void SyncToDevice(Descriptor fd, const std::string& name);

// How many bytes are left to read in the regular file open as `fd`, from
// where it stands (standard input redirected from a file).
std::uint64_t BytesLeftInFile(Descriptor fd);

// A temporary file that nobody else can see and that is gone when it is
// closed, in the system's folder for temporary files; raises FileError.
Descriptor CreateAnonymousTemporaryFile();
// Moves to the start of the regular file open as `fd`; raises FileError.
void Rewind(Descriptor fd, const std::string& name);

// The blocks the buffers below read and write through. The last few given
// back serve the next buffers: a run over many small files neither grows
// and shrinks the heap nor touches fresh pages for each file.
inline constexpr std::size_t kIoChunkSize = std::size_t{1} << 16;
struct ReturnIoChunk {
  void operator()(std::uint8_t* chunk) const noexcept;
};
using IoChunk = std::unique_ptr<std::uint8_t[], ReturnIoChunk>;
// Not zero-filled.
IoChunk TakeIoChunk();

// Reads a descriptor in large chunks, so the many small reads of a .bvx
// file (a 4-byte record header, then its block) cost few system calls.
// Reads at least as large as the buffer go straight to the caller.
class ReadBuffer {
 public:
  std::size_t Read(Descriptor fd, void* out, std::size_t count, const std::string& name);
  // Passes over `count` bytes: what is buffered, then by seeking (`fd` must
  // name a regular file).
  std::uint64_t Skip(Descriptor fd, std::uint64_t count, const std::string& name);

 private:
  static constexpr std::size_t kSize = kIoChunkSize;
  IoChunk bytes_;  // taken on first use
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

// Collects writes into large ones; Flush writes what is held.
class WriteBuffer {
 public:
  void Write(Descriptor fd, const void* data, std::size_t count, const std::string& name);
  void Flush(Descriptor fd, const std::string& name);

 private:
  static constexpr std::size_t kSize = kIoChunkSize;
  IoChunk bytes_;  // taken on first use
  std::size_t used_ = 0;
};

// An open descriptor (not owned) as a byte source; `name` is for messages.
class FdSource : public ByteSource {
 public:
  FdSource(Descriptor fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  std::size_t Read(void* buffer, std::size_t count) override;

 private:
  Descriptor fd_;
  std::string name_;
  ReadBuffer buffer_;
};

// An open descriptor (not owned) as a buffered byte sink: call Flush when
// the output is complete, to learn of errors. Destroyed without it (an error
// on the way), the sink still writes out what it holds, as far as it can.
class FdSink : public ByteSink {
 public:
  FdSink(Descriptor fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~FdSink() override;
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;

  void Write(const void* data, std::size_t count) override;
  void Flush();

 private:
  Descriptor fd_;
  std::string name_;
  WriteBuffer buffer_;
};

}  // namespace brevox::detail
