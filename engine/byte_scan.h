// Table work the hash-chain match finder does many entries at a time. Each
// has a portable version, always compiled, and on x86 an SSE2 version with
// the same results (the tests compare the two); the unqualified functions
// pick the fastest one available.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brevox::scan {

namespace portable {

// to[i] = from[i] - amount, or 0 where that would go below 0. `from` and
// `to` may be the same array, or `to` may lie below `from`.
inline void SubtractSaturating(const std::uint16_t* from, std::uint16_t* to, std::size_t count,
                               std::uint16_t amount) {
  for (std::size_t i = 0; i < count; ++i) {
    to[i] = static_cast<std::uint16_t>(from[i] > amount ? from[i] - amount : 0);
  }
}

}  // namespace portable

#if defined(__SSE2__)
inline constexpr bool kHaveSse2 = true;

namespace sse2 {

inline void SubtractSaturating(const std::uint16_t* from, std::uint16_t* to, std::size_t count,
                               std::uint16_t amount) {
  const __m128i by = _mm_set1_epi16(static_cast<short>(amount));
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_subs_epu16(v, by));
  }
  portable::SubtractSaturating(from + i, to + i, count - i, amount);
}

}  // namespace sse2

using sse2::SubtractSaturating;
#else
inline constexpr bool kHaveSse2 = false;

using portable::SubtractSaturating;
#endif

}  // namespace brevox::scan
