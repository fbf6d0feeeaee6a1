// Outputs for a .bvx file whose original's size is known only once its
// blocks are written, while the format stores the size in the header, in
// front of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "container/byte_stream.h"
#include "container/platform/fd_io.h"

namespace brevox::detail {

// Writes a .bvx file whose header was made with a stored size of 0 (which
// no reader accepts: an output cut short is never taken for a whole file)
// and gets the size on Complete.
class SizeAtEndOutput : public ByteSink {
 public:
  // The whole file has been written: the size goes into the header, and
  // what was held goes out.
  virtual void Complete(std::uint32_t size) = 0;
};

// An output that can write over bytes it wrote before: everything passes
// at once, and the size is written over the placeholder at the end.
class PatchedOutput : public SizeAtEndOutput {
 public:
  // `patch` writes bytes at an offset from the start of `out`.
  using Patch = std::function<void(std::uint64_t offset, const void* data, std::size_t count)>;
  PatchedOutput(ByteSink& out, Patch patch) : out_(out), patch_(std::move(patch)) {}
  void Write(const void* data, std::size_t count) override { out_.Write(data, count); }
  void Complete(std::uint32_t size) override;

 private:
  ByteSink& out_;
  Patch patch_;
};

// An output that cannot (a pipe): nothing goes out before Complete. What
// is written is held in memory up to kMemoryBound bytes, the rest in a
// temporary file that nobody else sees (in the system's folder for
// temporary files), gone with this object. The compressed blocks are
// smaller than the input as a rule, so the file holds less than the input.
class HeldOutput : public SizeAtEndOutput {
 public:
  static constexpr std::size_t kMemoryBound = std::size_t{8} << 20;

  explicit HeldOutput(ByteSink& out) : out_(out) {}
  ~HeldOutput() override;
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  void Write(const void* data, std::size_t count) override;
  void Complete(std::uint32_t size) override;
  // Bytes held in the temporary file so far.
  std::uint64_t SpilledBytes() const { return spilled_; }

 private:
  ByteSink& out_;
  std::vector<std::uint8_t> memory_;
  Descriptor spill_fd_ = -1;
  std::unique_ptr<FdSink> spill_;
  std::uint64_t spilled_ = 0;
};

}  // namespace brevox::detail
