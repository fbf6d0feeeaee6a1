// The match finder of the levels that choose their own tokens (greedy and
// optimal parses): one hash chain of 3- or 4-byte keys, walked newest
// first for at most a given number of candidates. It makes no promise of
// finding the reference's match.
//
// Its hash is fixed, so a level writes the same bytes for the same input in
// every run (keys drawn per file would make the answers depend on the draw
// wherever collisions reach the bound below). A crafted input can crowd
// one bucket, but a search passes only a bounded number of entries of
// other keys: the cost per position stays bounded whatever the input, and
// such an input only loses matches.
//
// Every match it reports is one the format's readers take: no longer than
// its distance (the oldest readers copy a match as a block move), inside
// the block, not before the file in its first block, and at most 8703
// back.
//
// Usage: Reset() at the start of a file, BeginBlock() once per block after
// the window holds it, then Find() at increasing positions.
// The tables (about 0.16 MB) are part of the object; allocate it on the heap.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/format_constants.h"
#include "engine/hash_keys.h"
#include "engine/history_window.h"
#include "engine/match.h"

namespace brevox::detail {

class BoundedMatchFinder {
 public:
  struct Best {
    Match near;  // the longest at a distance below 512 (length 0: none)
    Match any;   // the longest at any distance; the nearest of equal ones
  };

  // Start of a file. The hash has 2^bucket_bits buckets (at most 2^16)
  // and keys of `key_length` bytes (3 or 4: the shortest match found).
  void Reset(int bucket_bits = HashKeys::kBucketBits, int key_length = kMinMatch);
  void BeginBlock(const HistoryWindow& window, int n, bool first_block);

  // Passes over the positions before `to` without indexing them, but for
  // the last `indexed` (positions must still not decrease).
  void PassOver(int to, int indexed) { insert_next_ = std::max(insert_next_, to - indexed); }

  // The best matches at pos (8704 <= pos <= 8703 + n) among at most `steps`
  // candidates. Positions must not decrease within a block; those skipped
  // are indexed all the same. Inline up to the walk: at most positions of
  // most data the bucket holds nothing in reach, and the call costs more
  // than the rest.
  Best Find(int pos, int steps) {
    if (insert_next_ < pos) InsertUpTo(pos - 1);
    const std::uint8_t* cur = bytes_ + pos;
    const std::uint64_t key = Load64(cur) & key_mask_;
    const std::size_t bucket = Bucket(key);
    const int newest = head_[bucket];
    // The position itself goes in while its hash is at hand (its key must
    // lie inside the block).
    if (insert_next_ == pos && pos <= last_ - key_length_ + 1) {
      prev_[static_cast<std::size_t>(pos)] = static_cast<std::uint16_t>(newest);
      head_[bucket] = static_cast<std::uint16_t>(pos);
      insert_next_ = pos + 1;
    }
    const int lo = std::max(floor_, pos - kMaxDistance);
    const int limit = std::min(kMaxMatch, last_ - pos + 1);
    if (newest < lo || limit < key_length_) return {{0, 0}, {0, 0}};
    return Walk(newest, pos, lo, limit, key, steps);
  }

 private:
  static constexpr std::size_t kBucketCount = std::size_t{1} << HashKeys::kBucketBits;
  // Entries of other keys passed in one search before it gives up: well
  // beyond what ordinary data puts in reach of one bucket, and a bound on
  // what a crowded bucket costs.
  static int OtherKeysPassed(int steps) { return 16 + 2 * steps; }
  // Multiply-shift hashing with odd multipliers from the golden ratio.
  static constexpr std::uint32_t kShortMultiplier = 0x9E3779B1u;
  static constexpr std::uint64_t kLongMultiplier = 0x9E3779B97F4A7C15u;

  static std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
  }
  void InsertUpTo(int stop);
  Best Walk(int newest, int pos, int lo, int limit, std::uint64_t key, int steps) const;
  std::size_t Bucket(std::uint64_t bytes) const {
    const std::size_t bucket =
        key_mask_ == kShortKey
            ? static_cast<std::size_t>(((static_cast<std::uint32_t>(bytes) & 0xFFFFFFu) * kShortMultiplier) >>
                                       (32 - HashKeys::kBucketBits))
            : static_cast<std::size_t>(((bytes & key_mask_) * kLongMultiplier) >> (64 - HashKeys::kBucketBits));
    return bucket >> bucket_shift_;
  }
  static constexpr std::uint64_t kShortKey = 0xFFFFFF;

  const std::uint8_t* bytes_ = nullptr;  // the window's bytes, by position
  int last_ = 0;
  int floor_ = kBlockStart;  // lowest position in reach in this block
  int insert_next_ = 0;      // first position not in the chain yet
  bool can_carry_ = false;   // the last block was full and is in saved_
  int bucket_shift_ = 0;     // from the 16-bit hash to the buckets in use
  std::uint64_t key_mask_ = kShortKey;
  int key_length_ = kMinMatch;
  // Newest-first chains of window positions (0 = none); positions before
  // the reach stay in them until the block moves on, and end a walk.
  std::array<std::uint16_t, kBucketCount> head_{};
  std::array<std::uint16_t, kIndexedLast + 1> prev_{};
  std::array<std::uint8_t, kBlockSize> saved_{};  // the block indexed last
};

}  // namespace brevox::detail
