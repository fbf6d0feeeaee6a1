// Packs bit fields least significant bit first, like the plain BitWriter
// (engine/reference/bit_writer.h), but gathers them in a 64-bit accumulator
// and stores four bytes at a time. The bytes it leaves at indexes 1 to the
// packed length that Finish() returns are exactly those BitWriter would OR
// into a zero-filled buffer; it writes every one of them, so the buffer
// need not be cleared first.
#pragma once

#include <cstdint>
#include <cstring>

namespace brevox {

class WordBitWriter {
 public:
  // Packed data starts at buffer[1]. The buffer must hold every byte the
  // stream will need (a block never passes kMaxPackedLength).
  explicit WordBitWriter(std::uint8_t* buffer) : out_(buffer + 1), start_(buffer) {}

  // Appends the low `width` bits of `value` (width 0..32, no bits set at or
  // above `width`).
  void PutBits(std::uint32_t value, int width) {
    accumulator_ |= static_cast<std::uint64_t>(value) << count_;
    count_ += static_cast<unsigned>(width);
    if (count_ >= 32) {
      const auto word = static_cast<std::uint32_t>(accumulator_);
      StoreLittleEndian(word);
      out_ += 4;
      accumulator_ >>= 32;
      count_ -= 32;
    }
  }

  // Writes the bytes still in the accumulator, including the byte at the
  // current index (zero when the bit count is a multiple of 8), and returns
  // the packed length: b bits occupy b / 8 + 1 bytes.
  std::uint32_t Finish() {
    const unsigned bytes = count_ / 8 + 1;
    for (unsigned i = 0; i < bytes; ++i) {
      out_[i] = static_cast<std::uint8_t>(accumulator_ >> (8 * i));
    }
    return static_cast<std::uint32_t>(out_ - start_) + count_ / 8;
  }

 private:
  void StoreLittleEndian(std::uint32_t word) {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
        static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
    std::memcpy(out_, bytes, sizeof bytes);
  }

  std::uint8_t* out_;
  const std::uint8_t* start_;
  std::uint64_t accumulator_ = 0;
  unsigned count_ = 0;
};

}  // namespace brevox
