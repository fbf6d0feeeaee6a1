// The keys of the match finder's hashes, drawn afresh for every file.
//
// A hash chain is only as fast as its buckets are short, and with constant
// multipliers anyone can build an input whose keys all land in one bucket,
// so that every search steps through thousands of positions that cannot
// match. Multiply-shift hashing with a random odd multiplier sends any two
// distinct keys to the same bucket with probability at most 2 / buckets,
// whatever the input: an input cannot be built against keys it does not
// know. The finder's answers never depend on the keys, only its speed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brevox::detail {

struct HashKeys {
  static constexpr int kBucketBits = 16;

  std::uint32_t short_multiplier;             // odd: 3-byte keys
  std::uint64_t long_multiplier;              // odd: long keys of up to 8 bytes
  std::uint64_t wide_multiplier;              // odd: the second word of a wide key
  std::array<std::uint64_t, 256> byte_words;  // per byte value, for the 276-byte strings
  // Where byte_words is still to be drawn (DrawLazily): the draw's state.
  std::uint64_t words_state = 0;
  bool words_drawn = true;

  // Keys from a process-wide random seed, a new set on every call.
  static HashKeys Draw();
  // The same, with byte_words left to DrawByteWords: only long repeats
  // need them, and a small file has none (drawing them is 256 steps).
  static HashKeys DrawLazily();
  void DrawByteWords();

 private:
  static HashKeys MultipliersFromSeed(std::uint64_t seed);

 public:
  // The keys that `seed` stands for (benchmarks build inputs against them).
  static HashKeys FromSeed(std::uint64_t seed);
  // The constants the finder hashed with before its keys were drawn: what
  // an input crafted against a published hash assumes.
  static HashKeys Fixed();

  // The bucket of the 3 bytes at the low end of `bytes`.
  std::size_t ShortBucket(std::uint64_t bytes) const {
    return static_cast<std::size_t>(((static_cast<std::uint32_t>(bytes) & 0xFFFFFFu) * short_multiplier) >>
                                    (32 - kBucketBits));
  }
  // A long key (its first bytes, the rest masked off) hashed to 64 bits:
  // one to one, as the multiplier is odd.
  std::uint64_t LongKey(std::uint64_t masked) const { return masked * long_multiplier; }
  std::uint64_t WideKey(std::uint64_t first, std::uint64_t last) const {
    return first * long_multiplier ^ last * wide_multiplier;
  }
  static std::size_t LongBucket(std::uint64_t key) { return static_cast<std::size_t>(key >> (64 - kBucketBits)); }
};

}  // namespace brevox::detail
