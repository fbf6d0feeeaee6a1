// Where the container code reads its input and puts its output: files, memory
// buffers, pipes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace brevox::detail {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `count` bytes; fewer only at the end of the input.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Passes over up to `count` bytes; fewer only at the end of the input.
  virtual std::uint64_t Skip(std::uint64_t count) {
    std::uint8_t scratch[4096];
    std::uint64_t done = 0;
    while (done < count) {
      const std::size_t got =
          Read(scratch, static_cast<std::size_t>(std::min<std::uint64_t>(count - done, sizeof scratch)));
      if (got == 0) break;
      done += got;
    }
    return done;
  }
  // Whether something wrote to the input while it was read, so that what
  // was read may mix two versions. Only a file can tell; other sources
  // say no.
  virtual bool WrittenToSinceOpened() const { return false; }
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(const void* data, std::size_t count) = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t n = count < bytes_.size() - at_ ? count : bytes_.size() - at_;
    if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

class MemorySink : public ByteSink {
 public:
  void Write(const void* data, std::size_t count) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), bytes, bytes + count);
  }
  void Reserve(std::size_t count) { bytes_.reserve(count); }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t> TakeBytes() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Discards everything; for checking a file without writing it.
class NullSink : public ByteSink {
 public:
  void Write(const void*, std::size_t) override {}
};

}  // namespace brevox::detail
