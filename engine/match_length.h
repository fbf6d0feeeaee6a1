// Length of the common prefix of two byte strings, compared a machine word
// at a time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace brevox {

// Common prefix of `a` and `b`, at most `limit` bytes. Whole 8-byte words are
// read, so up to 7 bytes past a + limit and b + limit must be readable (the
// history window always has that room behind a block).
inline int MatchLength(const std::uint8_t* a, const std::uint8_t* b, int limit) {
  int n = 0;
  while (n < limit) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + n, sizeof x);
    std::memcpy(&y, b + n, sizeof y);
    if (const std::uint64_t diff = x ^ y; diff != 0) {
      int first_difference;
      if constexpr (std::endian::native == std::endian::little) {
        first_difference = std::countr_zero(diff) >> 3;
      } else {
        first_difference = std::countl_zero(diff) >> 3;
      }
      return std::min(n + first_difference, limit);
    }
    n += 8;
  }
  return limit;
}

}  // namespace brevox
