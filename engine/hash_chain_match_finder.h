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
//    (K = 4..8, or 16 where nearly all matches are that long, hashed from
//    two words; chosen per block from the previous block's matches): every
//    candidate of a match of K or more bytes is on it. The long chain is
//    walked first; only when it holds no match of K bytes is the short chain
//    needed, and then K - 1 bytes is the best possible, which usually ends
//    that walk at its first real candidate. On inputs with few distinct
//    bytes this cuts the walks from thousands of steps to a handful.
//    Chains are newest-first lists of "frame" positions: the window
//    position plus an offset of 0, 8703, ... or 5 x 8703. When the next
//    block follows, the finished block is not indexed again: either the
//    offset grows by 8703 and nothing moves, or (every sixth block) the
//    entries move down by 6 x 8703, which drops all but the finished block,
//    and the offset goes back to 0.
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
//    limit, odd stale count) it searches again without it. For the first
//    fact each position knows where its byte value occurred last before it
//    (one pass over each block as it arrives); the count is taken only
//    when that says so, and cached per byte value for the block, since the
//    lower limit only grows.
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
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/byte_scan.h"
#include "engine/format_constants.h"
#include "engine/hash_keys.h"
#include "engine/history_window.h"
#include "engine/match.h"
#include "engine/match_length.h"

namespace brevox::detail {

// Keys, masks and the byte tests below take a word's first bytes from its
// low end.
static_assert(std::endian::native == std::endian::little, "the match finder reads words as little-endian");

class HashChainMatchFinder {
 public:
  // Start of a file: forget everything indexed so far, and hash with new
  // keys (see engine/hash_keys.h).
  void Reset() {
    can_carry_ = false;
    keys_ = HashKeys::DrawLazily();
  }

  const HashKeys& Keys() const { return keys_; }
  // Chain entries and window positions the searches have looked at since
  // the finder was made: the work that a crafted input would drive up.
  std::uint64_t Work() const { return work_; }

  // The window holds the block's n bytes (1..8703) at 8704.. and, in later
  // blocks, the previous block at 1..8703. The window must stay unchanged
  // until the next BeginBlock.
  void BeginBlock(const HistoryWindow& window, int n, bool first_block);

  // Best match at `pos` (8704 <= pos <= 8703 + n). Within a block, positions
  // must not decrease from one call to the next.
  Match Find(int pos) { return wide_ ? Find<true>(pos) : Find<false>(pos); }

  // Whether the block's long key is wide; fixed from BeginBlock on. Find
  // with it as kWide spares the test at every position.
  bool WideKey() const { return wide_; }
  template <bool kWide>
  Match Find(int pos) {
    if (const int next = short_.insert_next; next < pos || long_.insert_next < pos) {
      // Usually the positions inside the last match, far from the block's
      // end, with both chains at the same place: inserted here, without a
      // call.
      if (long_.insert_next == next && pos + kWideLongKey <= last_) {
        InsertBoth<kWide>(next, pos);
      } else {
        InsertUpTo<kWide>(pos - 1);
      }
    }
    const int limit = std::min(kMaxMatch, last_ - pos + 1);
    if (limit < kMinMatch) return {0, 0};
    const int lo = std::max(pos - kMaxDistance, floor_);
    // The last call worked out this position's hashes, unless the coder
    // did not go where that call expected.
    if (pos != ahead_pos_) [[unlikely]] {
      ahead_ = HashesAt<kWide>(pos);
    }
    const Hashes hashes = ahead_;
    // The next call is often at pos + 1 (after a literal): its chain heads
    // load while this position is searched.
    LookAhead<kWide>(pos + 1);
    // Every candidate is on the short chain (its keys are the shortest), so
    // when that chain holds nothing in reach, as for about half the
    // positions of text, there is no match.
    Found found{0, 0, false};
    if (FromFrame(short_.head[hashes.short_hash]) >= lo) {
      found = Search<kWide>(hashes, pos, lo, limit, 0);
      if (found.length() >= kMinMatch && !found.final() && !first_block_ && IsDropped(pos - found.distance(), lo)) {
        found = Search<kWide>(hashes, pos, lo, limit, pos - found.distance());
      }
    }
    // Everything before pos is in the chains now; add pos itself while its
    // hashes are at hand (its long key must lie inside the block).
    Insert(short_, hashes.short_hash, pos);
    if (limit >= long_key_) Insert(long_, hashes.long_hash, pos);
    if (found.length() < kMinMatch) return {0, 0};
    // The next call is usually just behind the match.
    LookAhead<kWide>(pos + found.length());
    ++length_counts_[static_cast<std::size_t>(std::min(found.length(), kWideLongKey))];
    return {static_cast<std::uint16_t>(found.length()), static_cast<std::uint16_t>(found.distance())};
  }

 private:
  static constexpr std::size_t kBucketCount = std::size_t{1} << HashKeys::kBucketBits;
  static constexpr int kMinLongKey = 4;
  static constexpr int kMaxLongKey = 8;
  // Where nearly all matches are long (short random runs, say), a key of
  // 16 bytes, hashed from two words, keeps chains short that are long for
  // any key of 8 bytes; the few shorter matches cost a walk of the short
  // chain then.
  static constexpr int kWideLongKey = 16;
  static constexpr int kWidePercent = 85;  // of matches at least that long
  static constexpr int kDefaultLongKey = 5;
  // Forward scan length when looking for the oldest 276-byte match: at
  // least this, or the distance of the match found, up to the longest.
  static constexpr int kOldestScan = 64;
  static constexpr int kOldestScanLongest = 1024;
  // Chain steps when looking for it before the 276-byte index takes over.
  static constexpr int kOldestWalk = 128;
  // Failed tests in the search along runs and periods before the 276-byte
  // index takes over.
  static constexpr int kPeriodicTests = 64;
  // Steps on one chain before the walk looks for a deeper key.
  static constexpr int kStepsPerKey = 16;
  // Shortest run at the current position that lets the walk jump along runs.
  static constexpr int kLongRun = 32;

  // A search's result in one 64-bit word: the walks return it through
  // several paths, and a word stays in a register where a struct of three
  // fields was put together in memory and read back at once (a stalled
  // store-to-load forwarding on every search).
  class Found {
   public:
    constexpr Found(int length, int distance, bool final)
        : bits_(static_cast<std::uint64_t>(static_cast<std::uint16_t>(length)) |
                static_cast<std::uint64_t>(static_cast<std::uint16_t>(distance)) << 16 |
                static_cast<std::uint64_t>(final) << 32) {}
    int length() const { return static_cast<int>(bits_ & 0xFFFF); }
    int distance() const { return static_cast<int>((bits_ >> 16) & 0xFFFF); }
    bool final() const { return (bits_ >> 32) != 0; }  // from the 276 search, which minded the skip

   private:
    std::uint64_t bits_;
  };

  // Frame positions: window position + frame_offset_, where the offset is
  // at most kLastFrameOffset: it grows by 8703 from block to block of a file
  // and past every entry stored from file to file. Frames only grow until
  // the entries move down, so stale entries always stand below the lower
  // limit.
  static constexpr int kFrameOffsets = 6;
  static constexpr int kLastFrameOffset = (kFrameOffsets - 1) * kBlockSize;
  static constexpr int kFrameLast = kIndexedLast + kLastFrameOffset;  // 60921
  static_assert(kFrameLast <= 0xFFFF, "frame positions are 16-bit");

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
  std::size_t ShortHash(std::uint64_t bytes) const { return keys_.ShortBucket(bytes); }
  // The first `length` bytes (up to 8) of a word loaded at a position: a
  // mask rather than a shift by a count in a register, which costs the
  // processor three operations instead of one.
  static constexpr std::uint64_t KeyMask(int length) {
    return ~std::uint64_t{0} >> (64 - 8 * std::min(length, kMaxLongKey));
  }
  // The long key of the bytes at p, hashed to 64 bits: the first
  // long_key_ bytes (up to 8) of a word, and for a wide key the word of its
  // last 8 bytes too. Keys of up to 8 bytes hash one to one.
  std::uint64_t LongKeyOf(std::uint64_t first, std::uint64_t long_mask) const {
    return keys_.LongKey(first & long_mask);
  }
  std::uint64_t WideKeyOf(std::uint64_t first, std::uint64_t last) const { return keys_.WideKey(first, last); }
  template <bool kWide>
  std::uint64_t LongKeyAt(const std::uint8_t* p) const {
    if constexpr (kWide) {
      return WideKeyOf(Load64(p), Load64(p + kWideLongKey - 8));
    } else {
      return LongKeyOf(Load64(p), long_mask_);
    }
  }
  static std::size_t LongBucket(std::uint64_t key) { return HashKeys::LongBucket(key); }

  struct Hashes {
    std::size_t short_hash;
    std::size_t long_hash;
  };
  template <bool kWide>
  Hashes HashesAt(int pos) const {
    return {ShortHash(Load64(bytes_ + pos)), LongBucket(LongKeyAt<kWide>(bytes_ + pos))};
  }
  // Works out the hashes of the position the next call is expected at and
  // starts loading its chain heads.
  template <bool kWide>
  void LookAhead(int next) {
    ahead_ = HashesAt<kWide>(next);
    ahead_pos_ = next;
    __builtin_prefetch(&short_.head[ahead_.short_hash]);
    __builtin_prefetch(&long_.head[ahead_.long_hash]);
  }

  // Window position of a chain entry (frame position 0, "none", comes out
  // below every lower limit).
  int FromFrame(std::uint16_t frame) const { return frame - frame_offset_; }

  void Insert(Chain& chain, std::size_t hash, int pos) const {
    Link(chain.head.data(), chain.prev.data() + frame_offset_, hash, pos, frame_offset_);
    chain.insert_next = pos + 1;
  }

  // Puts position p at the head of a bucket; `prev` is a chain's previous-
  // entries from the frame offset on, so that p indexes it.
  static void Link(std::uint16_t* head, std::uint16_t* prev, std::size_t bucket, int p, int offset) {
    prev[p] = head[bucket];
    head[bucket] = static_cast<std::uint16_t>(p + offset);
  }

  // Inserts positions from..to - 1 into both chains (their keys must lie
  // inside the block); both chains stand at `from`.
  template <bool kWide>
  [[gnu::always_inline]] void InsertBoth(int from, int to) {
    const std::uint8_t* w = bytes_;
    const int offset = frame_offset_;
    std::uint16_t* short_head = short_.head.data();
    std::uint16_t* short_prev = short_.prev.data() + offset;
    std::uint16_t* long_head = long_.head.data();
    std::uint16_t* long_prev = long_.prev.data() + offset;
    for (int p = from; p < to; ++p) {
      Link(short_head, short_prev, ShortHash(Load64(w + p)), p, offset);
      Link(long_head, long_prev, LongBucket(LongKeyAt<kWide>(w + p)), p, offset);
    }
    short_.insert_next = to;
    long_.insert_next = to;
  }

  // Inserts positions up to `stop`, except those whose key would reach past
  // the block's last byte: they cannot start a long enough match inside
  // this block, and are inserted once the next block's bytes are there.
  template <bool kWide>
  void InsertUpTo(int stop);

  // Every candidate of a match of long_key_ bytes or more is on the long
  // chain. Only if none reaches that length is the short chain needed, and
  // then long_key_ - 1 bytes is the best possible.
  template <bool kWide>
  Found Search(Hashes hashes, int pos, int lo, int limit, int excluded) {
    if (limit >= long_key_) {
      const int newest = FromFrame(long_.head[hashes.long_hash]);
      if (newest >= lo) {
        const Found found = Walk<kWide>(long_, long_key_, newest, pos, lo, limit, excluded);
        if (found.length() >= long_key_ || found.final()) return found;
      }
      limit = long_key_ - 1;
    }
    const int newest = FromFrame(short_.head[hashes.short_hash]);
    if (newest < lo) return {0, 0, false};
    if (limit == kMinMatch) return NearestOfThree(newest, pos, lo, excluded);
    return Walk<kWide>(short_, kMinMatch, newest, pos, lo, limit, excluded);
  }

  // The short walk when nothing longer than 3 bytes can win (a long key of
  // 4 bytes found no match of 4, or the block ends): the nearest candidate
  // whose first 3 bytes match is the answer. No run, period or deeper key
  // can change that, so the general walk's set-up is spared.
  Found NearestOfThree(int newest, int pos, int lo, int excluded) {
    const std::uint8_t* w = bytes_;
    constexpr std::uint64_t kKey = KeyMask(kMinMatch);
    const std::uint64_t wanted = Load64(w + pos) & kKey;
    const std::uint16_t* prev = short_.prev.data() + frame_offset_;
    for (int b = newest; b >= lo; b = FromFrame(prev[b])) {
      ++work_;
      if (b > pos - kMinMatch || (Load64(w + b) & kKey) != wanted || b == excluded) {
        continue;
      }
      return {kMinMatch, pos - b, false};
    }
    return {0, 0, false};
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
  template <bool kWide>
  [[gnu::always_inline]] Found Walk(const Chain& chain, int key_length, int newest, int pos, int lo, int limit,
                                    int excluded) {
    // Bytes of cur[0] at the start of cur when the key is a run; only long
    // runs (kLongRun bytes or more) are worth the jumps, which cost
    // mispredicted branches on short ones.
    const std::uint8_t* cur = bytes_ + pos;
    const std::uint64_t key_mask = KeyMask(key_length);
    int run = 0;
    if (const std::uint64_t first = Load64(cur) & key_mask; ((first & 0xFF) * 0x0101010101010101u & key_mask) == first)
        [[unlikely]] {
      run = MatchLength(cur + 1, cur, limit - 1) + 1;
      if (run < kLongRun) {
        run = 0;
      } else if (run < limit && run >= key_length) {
        // Every candidate longer than the run (R bytes) has a run of the
        // value that ends R bytes after it, just where the run at pos ends;
        // so the key that ends one byte after that point lists the ends of
        // such runs only: one entry per run instead of one per position.
        // That key is tried first, for candidates longer than R.
        const Found longer = WalkRunEnds<kWide>(chain, key_length, pos, lo, limit, excluded, run);
        if (longer.length() > run) return longer;
      }
    }
    return WalkFrom<kWide>(chain, key_length, newest, pos, lo, limit, excluded, 0, run);
  }

  template <bool kWide>
  [[gnu::noinline]] Found WalkRunEnds(const Chain& chain, int key_length, int pos, int lo, int limit, int excluded,
                                      int run) {
    return WalkFrom<kWide>(chain, key_length, 0, pos, lo, limit, excluded, run + 1 - key_length, run);
  }

  // The walk itself, from the newest entry of the chain (start 0), or from
  // the head of the key `start` bytes in, for candidates longer than the
  // run of `run` bytes at pos only.
  template <bool kWide>
  [[gnu::always_inline]] Found WalkFrom(const Chain& chain, int key_length, int newest, int pos, int lo, int limit,
                                        int excluded, int start, int run) {
    const std::uint8_t* w = bytes_;
    const std::uint8_t* cur = w + pos;
    bool try_276 = limit == kMaxMatch;
    int best = start != 0 ? run : 2;
    int best_distance = 0;
    // Keys: the long key's hash, or the short key's 3 bytes; the chain's
    // own hash of them picks the bucket.
    const bool long_chain = &chain == &long_;
    const std::uint64_t key_mask = KeyMask(key_length);
    auto key_at = [&](int at) { return long_chain ? LongKeyAt<kWide>(cur + at) : Load64(cur + at) & key_mask; };
    auto bucket_of = [&](std::uint64_t k) { return long_chain ? LongBucket(k) : ShortHash(k); };
    std::uint64_t key = key_at(start);
    // The walk goes along frame entries: entry f stands for the candidate
    // f - base, where base is the frame offset plus the `shift` by which
    // the entries of a deeper key stand after their candidates. Working in
    // frame entries keeps the steps free of offset arithmetic.
    const int offset = frame_offset_;
    const std::uint16_t* prev = chain.prev.data();
    int base = offset + start;
    int steps = 0;  // on the current key
    // Candidates within the run cannot win on the run ends' key.
    const int jump_run = start != 0 ? 0 : run;
    // A candidate can only win with best + 1 bytes or more, so 8 of them
    // (or all, while best is below 8) must match: on the key's own chain,
    // whose entries share the first bytes, the last 8; on a deeper key's
    // chain, whose entries share the last ones, the first 8.
    // The steps test entries against bounds in frame terms: below f_lo
    // they stand for candidates below lo, from f_near on for candidates
    // too near to win (a match never exceeds its distance).
    const std::uint8_t* tail_bytes = w;  // w + the tested bytes' offset
    std::uint64_t tail_mask = 0;
    std::uint64_t tail = 0;
    int f_lo = 0;
    int f_near = 0;
    auto expect = [&] {
      const int tail_at = base == offset ? std::max(best - 7, 0) : 0;
      tail_bytes = w + tail_at;
      tail_mask = best - tail_at >= 7 ? ~std::uint64_t{0} : ~std::uint64_t{0} >> (8 * (7 - best + tail_at));
      tail = Load64(cur + tail_at) & tail_mask;
      f_lo = lo + base;
      f_near = pos - best + base;
    };
    expect();
    for (int f = start != 0 ? chain.head[bucket_of(key)] : newest + offset;;) {
      {
        // Most entries cannot win: step over them in a loop of their own,
        // whose few values stay in registers (the code below is too large
        // for that). An entry it stops at goes through the tests below.
        const std::uint8_t* const bytes = tail_bytes;
        const std::uint64_t mask = tail_mask;
        const std::uint64_t expected = tail;
        const int low = f_lo;
        const int near = f_near;
        const int entry_base = base;
        int s = steps;
        while (f >= low && s != kStepsPerKey - 1 &&
               (f >= near || (Load64(bytes + (f - entry_base)) & mask) != expected)) {
          f = prev[f];
          ++s;
        }
        work_ += static_cast<unsigned>(s - steps) + 1;
        steps = s;
      }
      if (f < f_lo) break;
      if (++steps == kStepsPerKey) {
        steps = 0;
        const int b = f - base;
        int deeper = best + 1 - key_length;
        // A key of one repeated value lists every position inside runs
        // of it: the key that ends on the first byte of that run (just
        // past a change of value) lists far fewer.
        if (cur[best] == cur[best - 1]) {
          if (const int same = CommonSuffix(cur + best + 1, cur + best, best); same >= key_length - 1) {
            deeper = best - same + 1 - key_length;
          }
        }
        if (const std::uint64_t next_key = deeper > base - offset ? key_at(deeper) : key; next_key != key) {
          key = next_key;
          base = offset + deeper;
          f = chain.head[bucket_of(key)];
          while (f - base > b) f = prev[f];
          expect();
          continue;
        }
      }
      // A candidate can only win with a longer match: its last 8 bytes
      // (or all) must match.
      if (f >= f_near || (Load64(tail_bytes + (f - base)) & tail_mask) != tail) {
        f = prev[f];
        continue;
      }
      int b = f - base;
      if (b == excluded) {
        f = prev[f];
        continue;
      }
      int d = pos - b;
      const int shift = base - offset;
      int length = MatchLength(w + b, cur, limit);
      if (length < jump_run && length > 0) [[unlikely]] {
        if (const Candidate jumped = JumpAlongRun(b, length, {pos, lo, limit, excluded, jump_run, shift + key_length});
            jumped.position != b) {
          b = jumped.position;
          length = jumped.length;
          d = pos - b;
          f = b + base;
        }
      }
      if (length == kMaxMatch && try_276) {
        const Found oldest = SearchOldest276(pos, lo, chain, f - offset, shift);
        if (oldest.length() == kMaxMatch) return oldest;
        try_276 = false;
      }
      if (length > d && length > best) {
        // w[y] == w[y + d] for y from b - back to b + length.
        const int back = CommonSuffix(w + b, cur, std::min(length - d, b - lo));
        const int far = (d + back) / d * d;
        if (far > d && far >= shift + key_length && pos - far != excluded) {
          b = pos - far;
          d = far;
          f = b + base;
        }
      }
      length = std::min(length, d);
      if (length > best) {
        best = length;
        best_distance = d;
        if (best == limit) break;
        expect();
      }
      f = prev[f];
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

  // True when the chain walk of FindMatch steps over `b` (in a later
  // block): b is the first position at or after `lo` holding its byte value,
  // and an odd number of positions before `lo` hold that value. No position
  // from lo to b holding it, that count is the count of those before b.
  bool IsDropped(int b, int lo) {
    const ByteOrder& previous = byte_order_[previous_order_];
    int last;
    if (b < kBlockStart) {
      last = previous.before[static_cast<std::size_t>(b - 1)];
    } else {
      // A position of the current block knows what came before it in the
      // block; the previous block's summary adds what came before that.
      last = byte_order_[previous_order_ ^ 1].before[static_cast<std::size_t>(b - kBlockStart)];
      last = last != 0 ? last + kBlockSize : previous.summary[bytes_[b]];
    }
    return last < lo && StaleCountIsOdd(bytes_[b], lo);
  }

  void MoveFrameDown(Chain& chain, int shift);
  void ChooseLongKey(bool first_block);
  Found SearchOldest276(int pos, int lo, const Chain& chain, int entry, int shift);
  Found IndexedOldest276(int pos, int lo, int after, int latest);
  Found OldestPeriodic276(int pos, int lo, int latest, int period);
  bool StaleCountIsOdd(int value, int lo);

  const std::uint8_t* bytes_ = nullptr;  // the window's bytes, by position
  int last_ = 0;
  int floor_ = kBlockStart;  // lowest position ever in reach in this block
  bool first_block_ = true;
  bool can_carry_ = false;  // previous block was full and is in `saved_`
  int frame_offset_ = 0;    // 0, kBlockSize, ... kLastFrameOffset
  int long_key_ = kDefaultLongKey;
  std::uint64_t long_mask_ = KeyMask(kDefaultLongKey);
  bool wide_ = false;  // long_key_ > kMaxLongKey
  // Matches found in the current block by length (3..15, and 16 for 16 or
  // more); they choose the next block's long key.
  std::array<int, kWideLongKey + 1> length_counts_{};
  int key_votes_ = 0;  // blocks in a row that asked for a different key

  // For the stale-position skip, per block: for each of its positions, in
  // block order, the block position (1-based) of the last earlier
  // occurrence of its byte value in the block (0 = none); the summary holds
  // the last position of each byte value in the block.
  struct ByteOrder {
    std::array<std::uint16_t, kBlockSize> before;
    std::array<std::uint16_t, 256> summary;
    void Fill(const std::uint8_t* bytes, int n);
  };
  std::size_t previous_order_ = 0;  // which of byte_order_ is the previous block's
  // Parities of stale counts, taken lazily, valid for one block.
  std::array<int, 256> parity_upto_{};  // stale count known through here
  std::array<std::uint8_t, 256> stale_odd_{};

  // Positions by a hash of their next 276 bytes, oldest first: finds the
  // oldest 276-byte match at once where the chains hold thousands of
  // positions with the same first bytes (runs, short periods). Built at most
  // once per block, when a walk of the chain would be long.
  struct Index276 {
    static constexpr int kBits = 12;
    bool built;
    std::array<std::uint16_t, std::size_t{1} << kBits> oldest;  // 0 = none
    std::array<std::uint16_t, std::size_t{1} << kBits> newest;
    std::array<std::uint16_t, kWindowLast + 1> next;    // next newer in the bucket
    std::array<std::uint16_t, kWindowLast + 1> bucket;  // bucket of a position
  };
  void Build276Index(int from);

  // The last search for the oldest 276-byte match of a period (1 to 4
  // bytes, the first of them in `pattern`), valid for one block: no
  // position from its lower limit to just before `resume` starts a match.
  // Period 0: no search yet.
  struct PeriodicMemo {
    int period;
    std::uint64_t pattern;
    int resume;
  };
  PeriodicMemo periodic_memo_{0, 0, 0};

  HashKeys keys_ = HashKeys::DrawLazily();
  std::uint64_t work_ = 0;

  // The hashes of the position the next call is expected at (0 = none),
  // valid for one block.
  Hashes ahead_{0, 0};
  int ahead_pos_ = 0;

  // The large tables (about 0.55 MB) live in one block from calloc: fresh
  // zero pages that cost nothing until touched, so a small file touches a
  // few pages of them only. The first block skips clearing the chains.
  struct Tables {
    Chain short_chain;
    Chain long_chain;
    Index276 index276;
    std::array<ByteOrder, 2> byte_order;
    std::array<std::uint8_t, kBlockSize> saved;
  };
  //
  // When a finder goes, its block is kept as a spare, so the next finder
  // (the next file of a batch) takes pages already in place and clears only
  // the chain heads; a few spares are kept for the process.
  struct FreeTables {
    void operator()(Tables* t) const;
  };
  // A block: a spare (`fresh` false), or a new zeroed one.
  static Tables* TakeTables(bool& fresh);
  bool tables_fresh_;  // nothing ever inserted into the tables
  std::unique_ptr<Tables, FreeTables> tables_{TakeTables(tables_fresh_)};
  // Whether entries_top_ bounds the entries: not before the first block (a
  // spare block's last owner's frames are not known; fresh tables hold none).
  bool offset_known_ = false;
  int entries_top_ = 0;  // no entry stands above this frame position

  Chain& short_ = tables_->short_chain;  // 3-byte keys: every possible candidate
  Chain& long_ = tables_->long_chain;    // long_key_-byte keys: the candidates of longer matches
  std::array<std::uint8_t, kBlockSize>& saved_ = tables_->saved;  // the block indexed last
  Index276& index276_ = tables_->index276;
  std::array<ByteOrder, 2>& byte_order_ = tables_->byte_order;
};

}  // namespace brevox::detail
