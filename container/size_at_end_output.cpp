#include "container/size_at_end_output.h"

#include <algorithm>
#include <memory>

#include "container/container_format.h"

namespace brevox::detail {

void PatchedOutput::Complete(std::uint32_t size) {
  std::uint8_t bytes[4];
  PutLittleEndian32(bytes, size);
  patch_(kSizeOffset, bytes, sizeof bytes);
}

HeldOutput::~HeldOutput() {
  spill_.reset();
  if (spill_fd_ >= 0) CloseDescriptor(spill_fd_);
}

void HeldOutput::Write(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (!spill_) {
    // Address space for the bound at once, so that nothing is copied as it
    // grows; only the pages written are memory.
    if (memory_.capacity() == 0) memory_.reserve(kMemoryBound);
    const std::size_t room = kMemoryBound - memory_.size();
    const std::size_t kept = std::min(count, room);
    memory_.insert(memory_.end(), bytes, bytes + kept);
    bytes += kept;
    count -= kept;
    if (count == 0) return;
    spill_fd_ = CreateAnonymousTemporaryFile();
    spill_ = std::make_unique<FdSink>(spill_fd_, "a temporary file");
  }
  spill_->Write(bytes, count);
  spilled_ += count;
}

void HeldOutput::Complete(std::uint32_t size) {
  // The header is at the start of what is held in memory.
  PutLittleEndian32(memory_.data() + kSizeOffset, size);
  out_.Write(memory_.data(), memory_.size());
  std::vector<std::uint8_t>().swap(memory_);
  if (!spill_) return;
  spill_->Flush();
  Rewind(spill_fd_, "a temporary file");
  std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
  for (;;) {
    const std::size_t got = ReadFully(spill_fd_, buffer.data(), buffer.size(), "a temporary file");
    if (got == 0) break;
    out_.Write(buffer.data(), got);
  }
}

}  // namespace brevox::detail
