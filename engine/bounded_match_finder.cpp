#include "engine/bounded_match_finder.h"

#include <algorithm>
#include <cstring>

#include "engine/byte_scan.h"
#include "engine/match_length.h"

namespace brevox::detail {
void BoundedMatchFinder::Reset(int bucket_bits, int key_length) {
  key_length_ = key_length;
  key_mask_ = ~std::uint64_t{0} >> (64 - 8 * key_length);
  can_carry_ = false;
  bucket_shift_ = HashKeys::kBucketBits - bucket_bits;
}

void BoundedMatchFinder::BeginBlock(const HistoryWindow& window, int n, bool first_block) {
  const bool carry = !first_block && can_carry_ && std::memcmp(window.bytes.data() + 1, saved_.data(), kBlockSize) == 0;
  bytes_ = window.bytes.data();
  last_ = kBlockSize + n;
  floor_ = first_block ? kBlockStart : 1;
  if (carry) {
    // The finished block moved from 8704.. to 1..: so do its entries, and
    // the older ones drop out (a saturating subtraction leaves them 0).
    constexpr auto kShift = static_cast<std::uint16_t>(kBlockSize);
    scan::SubtractSaturating(prev_.data() + kBlockStart, prev_.data() + 1, kBlockSize, kShift);
    scan::SubtractSaturating(head_.data(), head_.data(), head_.size() >> bucket_shift_, kShift);
    insert_next_ -= kBlockSize;
  } else {
    std::fill_n(head_.begin(), head_.size() >> bucket_shift_, std::uint16_t{0});
    insert_next_ = floor_;
  }
  can_carry_ = n == kBlockSize;
  if (can_carry_) std::memcpy(saved_.data(), window.CurrentBlock(), kBlockSize);
}

// Positions whose key would reach past the block's last byte wait for the
// next block's bytes.
void BoundedMatchFinder::InsertUpTo(int stop) {
  const std::uint8_t* w = bytes_;
  const int to = std::min(stop, last_ - key_length_ + 1);
  for (int p = insert_next_; p <= to; ++p) {
    const std::size_t bucket = Bucket(Load64(w + p));
    prev_[static_cast<std::size_t>(p)] = head_[bucket];
    head_[bucket] = static_cast<std::uint16_t>(p);
  }
  insert_next_ = std::max(insert_next_, to + 1);
}

BoundedMatchFinder::Best BoundedMatchFinder::Walk(int newest, int pos, int lo, int limit, std::uint64_t key,
                                                  int steps) const {
  Best best{{0, 0}, {0, 0}};
  const std::uint8_t* w = bytes_;
  const std::uint8_t* cur = w + pos;
  int longest = key_length_ - 1;
  // Entries of other keys cost no step (a collision costs no candidate),
  // up to a bound that keeps a crowded bucket's cost bounded.
  int others = OtherKeysPassed(steps);
  for (int b = newest; b >= lo; b = prev_[static_cast<std::size_t>(b)]) {
    if ((Load64(w + b) & key_mask_) != key) {
      if (--others < 0) break;
      continue;
    }
    if (--steps < 0) break;
    // To be longer, a candidate must hold the byte after the longest so far.
    if (w[b + longest] != cur[longest]) continue;
    const int distance = pos - b;
    const int length = MatchLength(w + b, cur, std::min(limit, distance));
    if (length <= longest) continue;
    longest = length;
    best.any = {static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)};
    // The walk goes from near to far: a near one is the longest so far.
    if (distance < kFarDistance) best.near = best.any;
    if (length == limit) break;
  }
  // A match cut to its distance says the bytes repeat with that period (a
  // run, or a short pattern): the candidate as many periods back as fit in
  // the longest match, if in reach, matches further.
  if (const Match found = best.any; found.length != 0 && found.length == found.distance) {
    const int distance = std::min(limit, pos - lo) / found.distance * found.distance;
    if (distance > found.distance) {
      const int length = MatchLength(w + pos - distance, cur, std::min(limit, distance));
      if (length > found.length) {
        best.any = {static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)};
        if (distance < kFarDistance) best.near = best.any;
      }
    }
  }
  return best;
}

}  // namespace brevox::detail
