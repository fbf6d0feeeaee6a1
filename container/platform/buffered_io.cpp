// Buffered reading and writing over the platform's descriptor primitives.
#include <algorithm>
#include <cstring>

#include "container/errors.h"
#include "container/platform/fd_io.h"
#include "engine/spare_pool.h"

namespace brevox::detail {
namespace {

// Chunks given back wait for the next buffer (the next file of a batch).
SparePool<std::uint8_t, 16>& Spares() {
  static auto* const pool = new SparePool<std::uint8_t, 16>;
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
