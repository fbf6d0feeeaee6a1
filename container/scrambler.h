// Password scrambling of packed blocks. Only the first (P mod 256) packed
// bytes of a block are combined with the key; the byte at offset i meets key
// byte (i + 1) mod K, where K is the key length mod 256. Applying it twice
// restores the block.
#pragma once

#include <cstdint>
#include <string_view>

namespace brevox::detail {

// A key leaves no byte to use when its length is a multiple of 256
// (including the empty key).
inline bool IsUsableKey(std::string_view key) { return key.size() % 256 != 0; }

// Works in place on packed bytes that start at buffer[1]. Throws
// std::invalid_argument for a key that is not usable; callers check first.
void ScrambleBlock(std::uint8_t* buffer, std::uint32_t packed_length, std::string_view key);

}  // namespace brevox::detail
