// Buffered reading and writing over the platform's descriptor primitives.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <utility>

#include "container/errors.h"
#include "container/platform/fd_io.h"

namespace brevox::detail {
namespace {

// Spare chunks, for the next buffer of any thread (the next file of a
// batch). Shared rather than thread_local: a thread_local with a destructor
// runs it after the thread's storage is gone in static MinGW-w64 programs.
// A few are kept at most; the rest are freed. The pool lives as long as the
// process, so a buffer that goes during the exit still finds it.
class SpareChunks {
 public:
  std::uint8_t* Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return count_ == 0 ? nullptr : std::exchange(chunks_[--count_], nullptr);
  }
  // False when the pool is full (the caller frees the chunk).
  bool Give(std::uint8_t* chunk) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == chunks_.size()) return false;
    chunks_[count_++] = chunk;
    return true;
  }

 private:
  std::mutex mutex_;
  std::array<std::uint8_t*, 16> chunks_{};
  std::size_t count_ = 0;
};

SpareChunks& Spares() {
  static SpareChunks* const pool = new SpareChunks;
  return *pool;
}

}  // namespace

IoChunk TakeIoChunk() {
  if (std::uint8_t* spare = Spares().Take()) return IoChunk(spare);
  return IoChunk(new std::uint8_t[kIoChunkSize]);
}

void ReturnIoChunk::operator()(std::uint8_t* chunk) const noexcept {
  if (!Spares().Give(chunk)) delete[] chunk;
}

std::size_t ReadFully(Descriptor fd, void* buffer, std::size_t count, const std::string& name) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t got = ReadOnce(fd, out + done, count - done, name);
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::size_t ReadBuffer::Read(Descriptor fd, void* out, std::size_t count, const std::string& name) {
  auto* to = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < count) {
    if (at_ == end_) {
      if (count - done >= kSize) return done + ReadFully(fd, to + done, count - done, name);
      if (!bytes_) bytes_ = TakeIoChunk();
      at_ = 0;
      end_ = ReadOnce(fd, bytes_.get(), kSize, name);
      if (end_ == 0) break;
    }
    const std::size_t n = std::min(count - done, end_ - at_);
    std::memcpy(to + done, bytes_.get() + at_, n);
    at_ += n;
    done += n;
  }
  return done;
}

std::uint64_t ReadBuffer::Skip(Descriptor fd, std::uint64_t count, const std::string& name) {
  const std::uint64_t buffered = std::min<std::uint64_t>(count, end_ - at_);
  at_ += static_cast<std::size_t>(buffered);
  if (buffered == count) return count;
  return buffered + SkipInFile(fd, count - buffered, name);
}

void WriteBuffer::Write(Descriptor fd, const void* data, std::size_t count, const std::string& name) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (used_ + count > kSize) {
    Flush(fd, name);
    if (count >= kSize) {
      WriteAll(fd, bytes, count, name);
      return;
    }
  }
  if (!bytes_) bytes_ = TakeIoChunk();
  std::memcpy(bytes_.get() + used_, bytes, count);
  used_ += count;
}

void WriteBuffer::Flush(Descriptor fd, const std::string& name) {
  // Emptied first: after a failed write the bytes are not offered again.
  const std::size_t count = used_;
  used_ = 0;
  WriteAll(fd, bytes_.get(), count, name);
}

std::size_t FdSource::Read(void* buffer, std::size_t count) { return buffer_.Read(fd_, buffer, count, name_); }

FdSink::~FdSink() {
  try {
    Flush();
  } catch (const FileError&) {
    // Already on an error path; the first error is the one reported.
  }
}

void FdSink::Write(const void* data, std::size_t count) { buffer_.Write(fd_, data, count, name_); }

void FdSink::Flush() { buffer_.Flush(fd_, name_); }

}  // namespace brevox::detail
