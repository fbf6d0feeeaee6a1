// Packs bit fields least significant bit first, like the plain BitWriter
// (engine/reference/bit_writer.h), but gathers them in a 64-bit accumulator
// and writes whole bytes with one 8-byte store per Flush, without a branch
// on how many are ready. The bytes it leaves at indexes 1 to the packed
// length that Finish() returns are exactly those BitWriter would OR into a
// zero-filled buffer; it writes every one of them, so the buffer need not be
// cleared first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brevox::detail {

class WordBitWriter {
 public:
  // Bytes the buffer must hold beyond the largest packed length: a store
  // may write up to 7 bytes past the byte in progress (all zero).
  static constexpr std::size_t kSlack = 8;
  // Bits that may be put between two Flush calls (a token: a 28-bit code,
  // an 8-bit length and a 13-bit distance). With the at most 7 bits left
  // from the last flush, at most 7 whole bytes are ready at a Flush.
  static constexpr int kMaxBitsPerFlush = 49;

  // Packed data starts at buffer[1]. The buffer must hold every byte the
  // stream will need (a block never passes kMaxPackedLength) plus kSlack.
  explicit WordBitWriter(std::uint8_t* buffer) : out_(buffer + 1), start_(buffer) {}

  // Appends the low `width` bits of `value` (width 0..32, no bits set at or
  // above `width`). At most kMaxBitsPerFlush bits between flushes.
  void PutBits(std::uint32_t value, int width) {
    accumulator_ |= static_cast<std::uint64_t>(value) << count_;
    count_ += static_cast<unsigned>(width);
  }

  // Writes the finished bytes; the unfinished one stays in the accumulator.
  void Flush() {
    Store(accumulator_);
    const unsigned bytes = count_ >> 3;
    out_ += bytes;
    accumulator_ >>= 8 * bytes;
    count_ &= 7;
  }

  // Writes the bytes still in the accumulator, including the byte at the
  // current index (zero when the bit count is a multiple of 8), and returns
  // the packed length: b bits occupy b / 8 + 1 bytes.
  std::uint32_t Finish() {
    Flush();
    return static_cast<std::uint32_t>(out_ - start_);
  }

 private:
  void Store(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out_, &word, sizeof word);
    } else {
      for (std::size_t i = 0; i < sizeof word; ++i) out_[i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
  }

  std::uint8_t* out_;
  const std::uint8_t* start_;
  std::uint64_t accumulator_ = 0;
  unsigned count_ = 0;
};

}  // namespace brevox::detail
