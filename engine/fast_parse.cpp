#include "engine/fast_parse.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/byte_scan.h"
#include "engine/match_length.h"

namespace brevox::detail {
namespace {

std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

std::size_t Slot(std::uint32_t key) {
  return static_cast<std::size_t>((key * 0x9E3779B1u) >> (32 - FastMatchTable::kBits));
}

}  // namespace

void FastMatchTable::BeginBlock(const HistoryWindow& window, int n, bool first_block) {
  const bool carry = !first_block && can_carry_ && std::memcmp(window.bytes.data() + 1, saved_.data(), kBlockSize) == 0;
  if (carry) {
    // The finished block moved from 8704.. to 1..: so do its positions, and
    // older ones drop out (a saturating subtraction leaves them 0).
    scan::SubtractSaturating(head_.data(), head_.data(), head_.size(), static_cast<std::uint16_t>(kBlockSize));
  } else {
    head_.fill(0);
  }
  first_block_ = first_block;
  can_carry_ = n == kBlockSize;
  if (can_carry_) std::memcpy(saved_.data(), window.CurrentBlock(), kBlockSize);
}

TokenWriter FastMatchTable::Parse(const HistoryWindow& window, int n, int misses_before_leaps, TokenWriter out) {
  const std::uint8_t* w = window.bytes.data();
  const int last = kBlockSize + n;
  const int floor = first_block_ ? kBlockStart : 1;
  // Positions whose four key bytes lie inside the block.
  const int last_keyed = last - 3;
  const int leap_shift = static_cast<int>(std::bit_width(static_cast<unsigned>(misses_before_leaps))) - 1;
  int misses = 0;
  int pos = kBlockStart;
  while (pos <= last_keyed) {
    const std::uint32_t key = Load32(w + pos);
    std::uint16_t& slot = head_[Slot(key)];
    const int candidate = slot;
    slot = static_cast<std::uint16_t>(pos);
    if (candidate >= std::max(floor, pos - kMaxDistance) && Load32(w + candidate) == key) {
      const int distance = pos - candidate;
      const int length = MatchLength(w + candidate, w + pos, std::min({kMaxMatch, distance, last - pos + 1}));
      if (length >= 4) {
        out.Match(length, distance);
        pos += length;
        // The match's last two positions go in (the ones inside are passed
        // over): the next repeat of these bytes often starts there.
        for (int end = pos - 2; end < pos; ++end) {
          if (end <= last_keyed) head_[Slot(Load32(w + end))] = static_cast<std::uint16_t>(end);
        }
        misses = 0;
        continue;
      }
    }
    out.Literal(w[pos]);
    ++pos;
    // Literals for the positions leapt over, which are not searched.
    const int leap = std::min((++misses >> leap_shift) - 1, last + 1 - pos);
    for (int i = 0; i < leap; ++i) out.Literal(w[pos + i]);
    if (leap > 0) pos += leap;
  }
  for (; pos <= last; ++pos) out.Literal(w[pos]);
  return out;
}

}  // namespace brevox::detail
