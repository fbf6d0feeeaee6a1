// Buffered reading and writing over the platform's descriptor primitives.
#include <algorithm>
#include <cstring>
#include <utility>

#include "container/errors.h"
#include "container/platform/fd_io.h"

namespace brevox::detail {
namespace {

// A thread's spare chunks. Plain pointers, valid for the thread's whole
// life; the closer frees them as the thread ends, after which a chunk given
// back is freed at once.
constinit thread_local std::uint8_t* spare_chunks[2] = {};
constinit thread_local bool spares_closed = false;
struct SpareChunksCloser {
  ~SpareChunksCloser() {
    spares_closed = true;
    for (std::uint8_t*& chunk : spare_chunks) {
      delete[] chunk;
      chunk = nullptr;
    }
  }
};
thread_local SpareChunksCloser spares_closer;

}  // namespace

IoChunk TakeIoChunk() {
  for (std::uint8_t*& spare : spare_chunks) {
    if (spare != nullptr) return IoChunk(std::exchange(spare, nullptr));
  }
  return IoChunk(new std::uint8_t[kIoChunkSize]);
}

void ReturnIoChunk::operator()(std::uint8_t* chunk) const noexcept {
  if (!spares_closed) {
    [[maybe_unused]] const SpareChunksCloser* closer = &spares_closer;  // to be run as the thread ends
    for (std::uint8_t*& spare : spare_chunks) {
      if (spare == nullptr) {
        spare = chunk;
        return;
      }
    }
  }
  delete[] chunk;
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
