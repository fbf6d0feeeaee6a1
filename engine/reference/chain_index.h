// Per byte value, the list of window positions holding that value, in
// increasing order: first(v) -> next(...) -> ... -> last(v).
#pragma once

#include <array>
#include <cstdint>

#include "engine/format_constants.h"
#include "engine/history_window.h"

namespace brevox::detail {

struct ChainIndex {
  std::array<std::uint16_t, 256> first{};
  std::array<std::uint16_t, 256> last{};
  std::array<std::uint16_t, kIndexedLast + 1> next{};  // positions 1..17406

  std::uint16_t Next(int pos) const { return next[static_cast<std::size_t>(pos)]; }
};

// Rebuilds `index` over window positions from..to (to <= 17406).
void IndexWindow(ChainIndex& index, const HistoryWindow& window, int from, int to);

}  // namespace brevox::detail
