#include "container/scrambler.h"

#include <stdexcept>

namespace brevox::detail {

void ScrambleBlock(std::uint8_t* buffer, std::uint32_t packed_length, std::string_view key) {
  if (!IsUsableKey(key)) throw std::invalid_argument("scramble key has no usable byte");
  const std::uint32_t key_length = static_cast<std::uint32_t>(key.size() % 256);
  const std::uint32_t count = packed_length % 256;
  for (std::uint32_t i = 0; i < count; ++i) {
    buffer[1 + i] ^= static_cast<std::uint8_t>(key[(i + 1) % key_length]);
  }
}

}  // namespace brevox::detail
