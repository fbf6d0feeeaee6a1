// Reads bit fields back out of a packed block, in the order BitWriter wrote
// them. The reader is bounded by the packed length: asking for a bit beyond
// it sets the overrun flag and yields zero bits instead of touching memory
// outside the block, so a damaged stream can never read out of bounds.
#pragma once

#include <cstdint>

namespace brevox::detail {

class BitReader {
 public:
  // Packed bytes are buffer[1..packed_length].
  BitReader(const std::uint8_t* buffer, std::uint32_t packed_length) : buffer_(buffer), packed_length_(packed_length) {}

  unsigned GetBit() {
    const unsigned bit = (ByteAt(index_) >> offset_) & 1u;
    if (++offset_ == 8) {
      offset_ = 0;
      ++index_;
    }
    return bit;
  }

  // Next `width` bits (1..8); bit 0 of the result is the first bit read.
  unsigned GetBits(int width) {
    const std::uint32_t n = static_cast<std::uint32_t>(width);
    unsigned value = (ByteAt(index_) >> offset_) & Mask(n);
    if (offset_ + n > 7) {
      const std::uint32_t rest = offset_ + n - 8;
      ++index_;
      if (rest > 0) value |= (ByteAt(index_) & Mask(rest)) << (n - rest);
    }
    offset_ = (offset_ + n) & 7u;
    return value;
  }

  // True once any bit past the packed length was asked for.
  bool Overrun() const { return overrun_; }
  std::uint32_t ByteIndex() const { return index_; }
  std::uint32_t BitOffset() const { return offset_; }

 private:
  static unsigned Mask(std::uint32_t bits) { return (1u << bits) - 1u; }

  unsigned ByteAt(std::uint32_t index) {
    if (index > packed_length_) {
      overrun_ = true;
      return 0;
    }
    return buffer_[index];
  }

  const std::uint8_t* buffer_;
  std::uint32_t packed_length_;
  std::uint32_t index_ = 1;
  std::uint32_t offset_ = 0;
  bool overrun_ = false;
};

}  // namespace brevox::detail
