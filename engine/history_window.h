// The history window: the previous block at positions 1..8703 and the
// current block from 8704 on, 1-based. The array has room up to position
// 26109 so that a decoded match may run up to 275 bytes past its block.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/format_constants.h"

namespace brevox::detail {

struct HistoryWindow {
  std::array<std::uint8_t, kWindowLast + 1> bytes{};  // index 0 unused

  std::uint8_t& operator[](int pos) { return bytes[static_cast<std::size_t>(pos)]; }
  std::uint8_t operator[](int pos) const { return bytes[static_cast<std::size_t>(pos)]; }

  std::uint8_t* CurrentBlock() { return bytes.data() + kBlockStart; }
  const std::uint8_t* CurrentBlock() const { return bytes.data() + kBlockStart; }

  void Clear() { bytes.fill(0); }

  // After a block of n bytes: it becomes the previous block. Positions past
  // n keep what they held.
  void ShiftBlock(int n) { std::memcpy(bytes.data() + 1, CurrentBlock(), static_cast<std::size_t>(n)); }
};

}  // namespace brevox::detail
