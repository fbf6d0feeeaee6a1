// A hash-chain match finder that returns, for every position the encoder
// asks about, the same match as the chain-walking FindMatch
// (engine/reference/find_match.h), only much faster.
//
// What "the same" means: whenever FindMatch reports a length of 3 or more,
// this finder reports the same length and the same distance; whenever
// FindMatch reports 2 or less ("no usable match"), so does this finder. The
// encoder never looks at the distance of a length of 2 or less, so that
// distance is left unspecified here (it is 0).
//
// How the rules of FindMatch carry over:
//  - Candidates. A match of 3 or more bytes starts with the same three bytes,
//    so only positions on the chain of the current 3-byte hash can win (the
//    "short" chain). A second, "long" chain is keyed on the first K bytes
//    (K = 4..8, chosen per block from the previous block's matches): every
//    candidate of a match of K or more bytes is on it. The long chain is
//    walked first; only when it holds no match of K bytes is the short chain
//    needed, and then K - 1 bytes is the best possible, which usually ends
//    that walk at its first real candidate. On inputs with few distinct
//    bytes this cuts the walks from thousands of steps to a handful.
//    Chains are newest-first lists of "frame" positions: the window
//    position plus an offset of 0 or 8703. When the next block follows, the
//    finished block is not indexed again: either the offset goes from 0 to
//    8703 and nothing moves, or (every other block) the entries move down
//    by 17406 and the offset goes back to 0.
//  - Length of a candidate b at distance d: min(common prefix, 276, d, bytes
//    left in the block), exactly as FindMatch measures it.
//  - Ties below 276: the nearest wins. A newest-first walk that only accepts
//    strictly longer matches keeps the nearest of equally long ones.
//  - 276: the search stops at the OLDEST candidate reaching 276. When the
//    newest-first walk meets any candidate whose first 276 bytes match, it
//    looks for the oldest such candidate instead: a short forward scan from
//    the lower limit (runs and short periods are found at once), else one
//    walk of the whole chain. If none is at least 276 bytes away, the
//    newest-first walk goes on.
//  - Lower limit: 8704 in the first block of a file, pos - 8703 later.
//  - Stale-position skip: in later blocks FindMatch skips stale positions of
//    the current byte value two links at a time, which drops the oldest
//    in-range position of that value exactly when an odd number of stale
//    positions of the value precede it. Only one position can be dropped,
//    so the finder searches as if none were, and if the winner turns out to
//    be that position (first occurrence of its value at or after the lower
//    limit, odd stale count) it searches again without it. Both facts are
//    found lazily per byte value and cached for the block, since the lower
//    limit only grows.
//  - Block end: no byte beyond the block's last one counts towards a match
//    (word-sized compares may look past it, inside the window, but are cut
//    at the limit), and positions whose key bytes are not all known yet
//    (the last bytes of a block) are inserted only once the next block's
//    bytes are there.
//
// Usage: Reset() at the start of a file, BeginBlock() once per block after
// the window holds the block, then Find() at increasing positions. The
// object itself is small; its tables (about 0.55 MB) are allocated with it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/byte_scan.h"
#include "engine/format_constants.h"
#include "engine/history_window.h"
#include "engine/match.h"
#include "engine/match_length.h"

namespace brevox {

class HashChainMatchFinder {
 public:
  // Start of a file: forget everything indexed so far.
  void Reset() { can_carry_ = false; }

  // The window holds the block's n bytes (1..8703) at 8704.. and, in later
  // blocks, the previous block at 1..8703. The window must stay unchanged
  // until the next BeginBlock.
  void BeginBlock(const HistoryWindow& window, int n, bool first_block);

  // Best match at `pos` (8704 <= pos <= 8703 + n). Within a block, positions
  // must not decrease from one call to the next.
  Match Find(int pos) {
    if (short_.insert_next < pos || long_.insert_next < pos) InsertUpTo(pos - 1);
    const int limit = std::min(kMaxMatch, last_ - pos + 1);
    if (limit < kMinMatch) return {0, 0};
    const int lo = std::max(pos - kMaxDistance, floor_);
    const std::uint64_t bytes = Load64(bytes_ + pos);
    const Hashes hashes{ShortHash(bytes), LongHash(bytes)};
    // The next call is often at pos + 1 (after a literal): its chain heads
    // load while this position is searched.
    const std::uint64_t next_bytes = Load64(bytes_ + pos + 1);
    __builtin_prefetch(&short_.head[ShortHash(next_bytes)]);
    __builtin_prefetch(&long_.head[LongHash(next_bytes)]);
    Found found = Search(hashes, pos, lo, limit, 0);
    if (found.length >= kMinMatch && !found.final && !first_block_ &&
        MayBeDropped(pos - found.distance, lo) && IsDropped(pos - found.distance, lo)) {
      found = Search(hashes, pos, lo, limit, pos - found.distance);
    }
    // Everything before pos is in the chains now; add pos itself while its
    // hashes are at hand (its long key must lie inside the block).
    Insert(short_, hashes.short_hash, pos);
    if (limit >= long_key_) Insert(long_, hashes.long_hash, pos);
    if (found.length < kMinMatch) return {0, 0};
    ++length_counts_[static_cast<std::size_t>(std::min(found.length, kMaxLongKey))];
    return {static_cast<std::uint16_t>(found.length), static_cast<std::uint16_t>(found.distance)};
  }

 private:
  static constexpr int kHashBits = 16;
  static constexpr std::size_t kBucketCount = std::size_t{1} << kHashBits;
  static constexpr int kMinLongKey = 4;
  static constexpr int kMaxLongKey = 8;
  static constexpr int kDefaultLongKey = 5;
  // Forward scan length when looking for the oldest 276-byte match: at
  // least this, or the distance of the match found, up to the longest.
  static constexpr int kOldestScan = 64;
  static constexpr int kOldestScanLongest = 1024;
  // Chain steps when looking for it before the 276-byte index takes over.
  static constexpr int kOldestWalk = 128;
  // Steps on one chain before the walk looks for a deeper key.
  static constexpr int kStepsPerKey = 16;
  // Shortest run at the current position that lets the walk jump along runs.
  static constexpr int kLongRun = 32;

  struct Found {
    int length;
    int distance;
    bool final;  // from the 276 search, which already minded the skip
  };

  // Frame positions span three blocks: window position + frame_offset_,
  // where the offset is 0 or 8703.
  static constexpr int kFrameLast = 3 * kBlockSize;  // 26109

  // Newest-first lists of frame positions with the same key hash; 0 = none.
  // 16-bit entries keep the tables small; 16-bit hashes keep collisions
  // (each a wasted step and a mispredicted branch) rare.
  // (No member initializers here or in Index276: the tables come zeroed
  // from calloc, see Tables.)
  struct Chain {
    std::array<std::uint16_t, kBucketCount> head;
    // Indexed by frame position; one spare entry for moving the frame.
    std::array<std::uint16_t, kFrameLast + 2> prev;
    int insert_next;  // first window position not inserted yet
  };

  static std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
  }
  static std::size_t ShortHash(std::uint64_t bytes) {
    return static_cast<std::size_t>(((static_cast<std::uint32_t>(bytes) & 0xFFFFFFu) * 0x9E3779B1u) >>
                                    (32 - kHashBits));
  }
  std::size_t LongHash(std::uint64_t bytes) const {
    return static_cast<std::size_t>(((bytes << long_shift_) * 0x9E3779B97F4A7C15u) >> (64 - kHashBits));
  }

  struct Hashes {
    std::size_t short_hash;
    std::size_t long_hash;
  };

  // Window position of a chain entry (frame position 0, "none", comes out
  // below every lower limit).
  int FromFrame(std::uint16_t frame) const { return frame - frame_offset_; }

  void Insert(Chain& chain, std::size_t hash, int pos) const {
    std::uint16_t& head = chain.head[hash];
    const auto frame = static_cast<std::size_t>(pos + frame_offset_);
    chain.prev[frame] = head;
    head = static_cast<std::uint16_t>(frame);
    chain.insert_next = pos + 1;
  }

  // Inserts positions up to `stop`, except those whose key would reach past
  // the block's last byte: they cannot start a long enough match inside
  // this block, and are inserted once the next block's bytes are there.
  void InsertUpTo(int stop);

  // Every candidate of a match of long_key_ bytes or more is on the long
  // chain. Only if none reaches that length is the short chain needed, and
  // then long_key_ - 1 bytes is the best possible.
  Found Search(const Hashes& hashes, int pos, int lo, int limit, int excluded) {
    if (limit >= long_key_) {
      const int newest = FromFrame(long_.head[hashes.long_hash]);
      if (newest >= lo) {
        const Found found = Walk(long_, long_key_, newest, pos, lo, limit, excluded);
        if (found.length >= long_key_ || found.final) return found;
      }
      limit = long_key_ - 1;
    }
    const int newest = FromFrame(short_.head[hashes.short_hash]);
    if (newest < lo) return {0, 0, false};
    return Walk(short_, kMinMatch, newest, pos, lo, limit, excluded);
  }

  static std::size_t HashOfLongKey(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - kHashBits));
  }

  // Newest-first walk over the candidates on `chain` (keys of `key_length`
  // bytes), keeping the longest; the nearest of equally long ones.
  //
  // Two shortcuts keep long runs, periods and sparse data from costing a step
  // per position of the window, without changing the answer:
  //  - Deeper key. A candidate can only win with more than `best` bytes, so
  //    it matches the key_length bytes at offset best + 1 - key_length too.
  //    After every kStepsPerKey steps on one key, if those bytes differ from
  //    the key in use, the walk goes on along their chain:
  //    candidate b stands there as entry b + shift. On a run of zeros that
  //    key holds the first non-zero byte, whose chain is short. The entries
  //    newer than the current candidate on the new chain are few (a newer
  //    candidate with the longer match would have won already: only the
  //    last key_length positions and hash collisions are left) and are
  //    stepped over. Short walks never change keys.
  //  - Periods. A candidate at distance d whose common prefix reaches L >= d
  //    (its length is cut to d) says the bytes from it to pos + L repeat
  //    with period d; comparing backwards shows how far before it the period
  //    holds. The candidate at the largest multiple D of d inside both then
  //    matches D bytes, and every candidate between the two is at most as
  //    long as its distance, less than D, so the walk jumps there.
  //  - Runs. When the bytes at pos start with a run of one value (R bytes,
  //    up to the limit) and a candidate holds a shorter run of that value,
  //    ending at x, the candidates of the same run behind it match more
  //    bytes the further back they start, up to the one at x - R: the walk
  //    jumps to that one, or to the run's start if the run is shorter.
  [[gnu::always_inline]] Found Walk(const Chain& chain, int key_length, int newest, int pos, int lo, int limit, int excluded) {
    const std::uint8_t* w = bytes_;
    const std::uint8_t* cur = w + pos;
    bool try_276 = limit == kMaxMatch;
    int best = 2;
    int best_distance = 0;
    // Keys are the first key_length bytes at the top of a word; the chain's
    // own hash of them picks the bucket.
    const bool long_chain = &chain == &long_;
    const int key_shift = 64 - 8 * key_length;
    auto key_at = [&](int offset) { return Load64(cur + offset) << key_shift; };
    auto bucket_of = [&](std::uint64_t k) { return long_chain ? HashOfLongKey(k) : ShortHash(k >> key_shift); };
    std::uint64_t key = key_at(0);
    int shift = 0;  // entries stand `shift` positions after their candidates
    // prev[e] is the frame entry of window position e.
    const std::uint16_t* prev = chain.prev.data() + frame_offset_;
    int steps = 0;  // on the current key
    // Bytes of cur[0] at the start of cur when the long key is a run; only
    // long runs (kLongRun bytes or more) are worth the jumps, which cost
    // mispredicted branches on short ones.
    int run = 0;
    if ((key >> (64 - 8)) * 0x0101010101010101u << key_shift == key) {
      run = MatchLength(cur + 1, cur, limit - 1) + 1;
      if (run < kLongRun) run = 0;
    }
    // A candidate can only win with best + 1 bytes or more: the last 8 of
    // them (or all, while best is below 8) must match.
    int tail_at = 0;
    std::uint64_t tail_mask = 0;
    std::uint64_t tail = 0;
    auto expect = [&] {
      tail_at = std::max(best - 7, 0);
      tail_mask = best >= 7 ? ~std::uint64_t{0} : ~std::uint64_t{0} >> (8 * (7 - best));
      tail = Load64(cur + tail_at) & tail_mask;
    };
    expect();
    for (int e = newest; e - shift >= lo;) {
      int b = e - shift;
      if (++steps == kStepsPerKey) {
        steps = 0;
        const int deeper = best + 1 - key_length;
        if (const std::uint64_t next_key = deeper > shift ? key_at(deeper) : key; next_key != key) {
          key = next_key;
          shift = deeper;
          int f = FromFrame(chain.head[bucket_of(key)]);
          while (f - shift > b) f = FromFrame(prev[f]);
          e = f;
          continue;
        }
      }
      int d = pos - b;
      // A candidate can only win with a longer match, and its length never
      // exceeds its distance.
      if (d <= best || (Load64(w + b + tail_at) & tail_mask) != tail || b == excluded) {
        e = FromFrame(prev[e]);
        continue;
      }
      int length = MatchLength(w + b, cur, limit);
      if (length < run && length > 0) [[unlikely]] {
        if (const Candidate jumped = JumpAlongRun(b, length, {pos, lo, limit, excluded, run, shift + key_length});
            jumped.position != b) {
          b = jumped.position;
          length = jumped.length;
          d = pos - b;
          e = b + shift;
        }
      }
      if (length == kMaxMatch && try_276) {
        const Found oldest = SearchOldest276(pos, lo, chain, e, shift);
        if (oldest.length == kMaxMatch) return oldest;
        try_276 = false;
      }
      if (length > d && length > best) {
        // w[y] == w[y + d] for y from b - back to b + length.
        const int back = CommonSuffix(w + b, cur, std::min(length - d, b - lo));
        const int far = (d + back) / d * d;
        if (far > d && far >= shift + key_length && pos - far != excluded) {
          b = pos - far;
          d = far;
          e = b + shift;
        }
      }
      length = std::min(length, d);
      if (length > best) {
        best = length;
        best_distance = d;
        if (best == limit) break;
        expect();
      }
      e = FromFrame(prev[e]);
    }
    return {best, best_distance, false};
  }

  struct RunJump {
    int pos;
    int lo;
    int limit;
    int excluded;
    int run;         // bytes of one value at pos
    int min_length;  // that the new candidate needs to stay on the chain
  };
  struct Candidate {
    int position;
    int length;
  };
  // Candidate b holds `length` (less than the run) bytes of the run's value:
  // the candidate further back along its run that the walk's comment
  // describes, or b itself. Out of line, and returning its result by value,
  // so the walk's loop stays small and in registers.
  Candidate JumpAlongRun(int b, int length, const RunJump& jump) const;

  // False when a cheap look shows that `b` is not the first position at or
  // after `lo` holding its byte value (the only one the stale skip can
  // drop): the value occurs in the 16 or 64 bytes from `lo`, all before b.
  bool MayBeDropped(int b, int lo) const {
    const int span = b - lo >= 64 ? 64 : b - lo >= 16 ? 16 : 0;
    return !scan::Contains(bytes_ + lo, static_cast<std::size_t>(span), bytes_[b]);
  }

  void MoveFrameDown(Chain& chain);
  void ChooseLongKey(bool first_block);
  Found SearchOldest276(int pos, int lo, const Chain& chain, int entry, int shift);
  Found IndexedOldest276(int pos, int lo, int after, int latest);
  Found OldestPeriodic276(int pos, int lo, int latest, int period);
  bool IsDropped(int b, int lo);
  int FirstAtOrAfter(int value, int lo, int at_most);
  bool StaleCountIsOdd(int value, int lo);

  const std::uint8_t* bytes_ = nullptr;  // the window's bytes, by position
  int last_ = 0;
  int floor_ = kBlockStart;  // lowest position ever in reach in this block
  bool first_block_ = true;
  bool can_carry_ = false;  // previous block was full and is in `saved_`
  int frame_offset_ = 0;    // 0 or kBlockSize
  int long_key_ = kDefaultLongKey;
  int long_shift_ = 64 - 8 * kDefaultLongKey;
  // Matches found in the current block by length (3..7, and 8 for 8 or
  // more); they choose the next block's long key.
  std::array<int, kMaxLongKey + 1> length_counts_{};
  int key_votes_ = 0;  // blocks in a row that asked for a different key

  // Lazily computed facts for the stale-position skip, valid for one block.
  std::array<int, 256> first_at_or_after_{};  // cached first occurrence >= lo
  std::array<int, 256> parity_upto_{};        // stale count known through here
  std::array<std::uint8_t, 256> stale_odd_{};

  // Positions by a hash of their next 276 bytes, oldest first: finds the
  // oldest 276-byte match at once where the chains hold thousands of
  // positions with the same first bytes (runs, short periods). Built at most
  // once per block, when a walk of the chain would be long.
  struct Index276 {
    static constexpr int kBits = 12;
    bool built;
    int from;  // positions from..to are in the index
    int to;
    std::array<std::uint16_t, std::size_t{1} << kBits> oldest;  // 0 = none
    std::array<std::uint16_t, std::size_t{1} << kBits> newest;
    std::array<std::uint16_t, kFrameLast + 1> next;    // next newer in the bucket
    std::array<std::uint16_t, kFrameLast + 1> bucket;  // bucket of a position
  };
  void Build276Index(int from);

  // The large tables (about 0.55 MB) live in one block from calloc: fresh
  // zero pages that cost nothing until touched, so a small file touches a
  // few pages of them only. The first block skips clearing the chains.
  struct Tables {
    Chain short_chain;
    Chain long_chain;
    Index276 index276;
    std::array<std::uint8_t, kBlockSize> saved;
  };
  //
  // When a finder goes, its block is kept as its thread's spare, so the next
  // finder of that thread (the next file of a batch) takes pages already in
  // place and clears only the chain heads; it is freed with the thread.
  struct FreeTables {
    void operator()(Tables* t) const;
  };
  // A block: the thread's spare (`fresh` false), or a new zeroed one.
  static Tables* TakeTables(bool& fresh);
  bool tables_fresh_;  // nothing ever inserted into the tables
  std::unique_ptr<Tables, FreeTables> tables_{TakeTables(tables_fresh_)};

  Chain& short_ = tables_->short_chain;  // 3-byte keys: every possible candidate
  Chain& long_ = tables_->long_chain;    // long_key_-byte keys: the candidates of longer matches
  std::array<std::uint8_t, kBlockSize>& saved_ = tables_->saved;  // the block indexed last
  Index276& index276_ = tables_->index276;
};

}  // namespace brevox
