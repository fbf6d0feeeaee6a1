// Layouts of the fuzz targets' inputs, shared by the targets and by the
// seed maker that builds starting inputs from sample files.
//
// block_decoder_fuzzer:
//   runs      1 byte, taken mod 33: how many model-update runs follow
//   run       3 bytes each: symbol (16 bits LE, mod 294), count byte;
//             the symbol is fed to the model 1 + 16 * count times
//   records   up to the end: raw length (16 bits LE), packed length (16 bits
//             LE), then the packed bytes (fewer when the input ends early)
//
// bvx_reader_fuzzer and round_trip_fuzzer:
//   control   1 byte: bits 0-1 pick the password (FuzzKey); for the round
//             trip bit 2 asks for scrambled blocks, bit 3 for the content
//             check record
//   rest      a whole .bvx file (reader) or the original's bytes (round trip)
//
// encoder_differential_fuzzer:
//   control   1 byte: bits 0-1 pick how many blocks one search-ahead finder
//             runs (1, 2, 3, 16), bits 2-3 the tokens followed on a
//             literal's way (0, 1, 3, 254), bit 4 takes the rest verbatim
//   ops       otherwise 3 bytes each, op a b; L = b + 64 * (op >> 2) + 1:
//             op & 3 = 0 the two bytes a, b; 1 a run of L bytes a; 2 L more
//             bytes repeating the last a % 32 + 1; 3 b + 3 bytes copied from
//             ((op >> 2) << 8 | a) % size + 1 bytes back
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace brevox::detail::fuzz {

inline constexpr int kMaxUpdateRuns = 32;
inline constexpr int kUpdatesPerCountStep = 16;
inline constexpr std::uint8_t kControlScramble = 0x04;
inline constexpr std::uint8_t kControlContentCheck = 0x08;
inline constexpr std::uint8_t kControlVerbatim = 0x10;

// The passwords the targets read with: none, a common one, one byte (every
// scrambled byte meets it), and 257 bytes (its length mod 256 is 1).
inline std::string FuzzKey(std::uint8_t control) {
  switch (control & 3u) {
    case 0: return "";
    case 1: return "secret";
    case 2: return "k";
    default: return std::string(257, '\x5A');
  }
}

// The compression level the targets write with, from the control byte's
// top bits: 0 the default, so inputs saved before levels keep their meaning.
inline int FuzzLevel(std::uint8_t control) {
  static constexpr int kLevels[8] = {6, 1, 2, 3, 9, 4, 8, 9};
  return kLevels[control >> 5u];
}

// Consumes an input front to back; reads past the end give zeros.
class InputCursor {
 public:
  InputCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t Word() {
    const std::uint32_t low = Byte();
    return low | (static_cast<std::uint32_t>(Byte()) << 8);
  }
  std::size_t Remaining() const { return size_ - at_; }
  const std::uint8_t* Here() const { return data_ + at_; }
  void Skip(std::size_t count) { at_ += count < Remaining() ? count : Remaining(); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace brevox::detail::fuzz

// A broken property: report it and abort, so libFuzzer saves the input and
// the replay test fails.
#define FUZZ_CHECK(condition, what)                                                                 \
  do {                                                                                              \
    if (!(condition)) {                                                                             \
      std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #condition, what); \
      std::abort();                                                                                 \
    }                                                                                               \
  } while (0)
