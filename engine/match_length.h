// Length of the common prefix (or suffix) of two byte strings, compared a
// machine word at a time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace brevox::detail {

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

// Common suffix of the bytes before `a` and the bytes before `b`, at most
// `limit` bytes: how many of a[-1], a[-2], ... equal b[-1], b[-2], ....
// Reads nothing below a - limit or b - limit.
inline int CommonSuffix(const std::uint8_t* a, const std::uint8_t* b, int limit) {
  int n = 0;
  for (; n + 8 <= limit; n += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a - n - 8, sizeof x);
    std::memcpy(&y, b - n - 8, sizeof y);
    if (const std::uint64_t diff = x ^ y; diff != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return n + (std::countl_zero(diff) >> 3);
      } else {
        return n + (std::countr_zero(diff) >> 3);
      }
    }
  }
  while (n < limit && a[-1 - n] == b[-1 - n]) ++n;
  return n;
}

}  // namespace brevox::detail
