// Scans the hash-chain match finder runs over many bytes or table entries at
// a time. Each has a portable version, always compiled, and on x86 an SSE2
// version with the same results (the tests compare the two); the unqualified
// functions pick the fastest one available.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevox::detail::scan {

namespace portable {

// to[i] = from[i] - amount, or 0 where that would go below 0. `from` and
// `to` may be the same array, or `to` may lie below `from`.
inline void SubtractSaturating(const std::uint16_t* from, std::uint16_t* to, std::size_t count, std::uint16_t amount) {
  for (std::size_t i = 0; i < count; ++i) {
    to[i] = static_cast<std::uint16_t>(from[i] > amount ? from[i] - amount : 0);
  }
}

// 1 when `value` occurs an odd number of times among bytes[0..count), else 0.
inline unsigned CountParity(const std::uint8_t* bytes, std::size_t count, std::uint8_t value) {
  unsigned odd = 0;
  for (std::size_t i = 0; i < count; ++i) odd ^= bytes[i] == value ? 1u : 0u;
  return odd;
}

}  // namespace portable

#if defined(__SSE2__)
inline constexpr bool kHaveSse2 = true;

namespace sse2 {

inline void SubtractSaturating(const std::uint16_t* from, std::uint16_t* to, std::size_t count, std::uint16_t amount) {
  const __m128i by = _mm_set1_epi16(static_cast<short>(amount));
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_subs_epu16(v, by));
  }
  portable::SubtractSaturating(from + i, to + i, count - i, amount);
}

// Only the parity matters: it flips once per occurrence, so the comparison
// masks of 16 bytes at a time can simply be XORed together.
inline unsigned CountParity(const std::uint8_t* bytes, std::size_t count, std::uint8_t value) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
  __m128i flips = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    flips = _mm_xor_si128(flips, _mm_cmpeq_epi8(chunk, wanted));
  }
  const auto mask = static_cast<unsigned>(_mm_movemask_epi8(flips));
  return (static_cast<unsigned>(std::popcount(mask)) & 1u) ^ portable::CountParity(bytes + i, count - i, value);
}

}  // namespace sse2

using sse2::CountParity;
using sse2::SubtractSaturating;
#else
inline constexpr bool kHaveSse2 = false;

using portable::CountParity;
using portable::SubtractSaturating;
#endif

}  // namespace brevox::detail::scan
