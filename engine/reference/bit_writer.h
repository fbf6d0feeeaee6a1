// Packs bit fields into a block buffer, least significant bit first both
// within a value and within a byte. Packed data starts at index 1.
#pragma once

#include <cstdint>

namespace brevox::detail {

class BitWriter {
 public:
  // `buffer` must be zero-filled and hold kBlockBufferSize bytes; a whole
  // block can never pass kMaxPackedLength.
  explicit BitWriter(std::uint8_t* buffer) : buffer_(buffer) {}

  // Appends the low `width` bits of `value` (1..32 bits, no bits set at or
  // above `width`).
  void PutBits(std::uint32_t value, int width) {
    while (width > 8) {
      PutByteStep(value & 0xFFu, 8);
      width -= 8;
      value >>= 8;
    }
    PutByteStep(value, width);
  }

  // The packed length: the current byte index, counted even when no bit of
  // it is used yet (b bits occupy b / 8 + 1 bytes).
  std::uint32_t PackedLength() const { return index_; }
  std::uint32_t BitOffset() const { return offset_; }

 private:
  void PutByteStep(std::uint32_t value, int width) {
    buffer_[index_] = static_cast<std::uint8_t>(buffer_[index_] | ((value << offset_) & 0xFFu));
    if (offset_ + static_cast<std::uint32_t>(width) > 7) {
      ++index_;
      buffer_[index_] = static_cast<std::uint8_t>(value >> (8 - offset_));
    }
    offset_ = (offset_ + static_cast<std::uint32_t>(width)) & 7u;
  }

  std::uint8_t* buffer_;
  std::uint32_t index_ = 1;
  std::uint32_t offset_ = 0;
};

}  // namespace brevox::detail
