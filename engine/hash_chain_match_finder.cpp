#include "engine/hash_chain_match_finder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>

#include "engine/spare_pool.h"

namespace brevox::detail {
namespace {

// Tables given back wait for the next finder (the next file of a batch).
SparePool<void, 4>& Spares() {
  static auto* const pool = new SparePool<void, 4>;
  return *pool;
}

}  // namespace

HashChainMatchFinder::Tables* HashChainMatchFinder::TakeTables(bool& fresh) {
  if (void* spare = Spares().Take()) {
    fresh = false;
    return static_cast<Tables*>(spare);
  }
  void* memory = std::calloc(1, sizeof(Tables));
  if (memory == nullptr) throw std::bad_alloc();
  fresh = true;
  return static_cast<Tables*>(memory);
}

void HashChainMatchFinder::FreeTables::operator()(Tables* t) const {
  if (!Spares().Give(t)) std::free(t);
}

// The frame positions of the block just finished (shift + 1 ..
// shift + 8703, where shift is 8703 + the frame offset) become 1..8703;
// everything older drops out (becomes 0). A saturating subtraction does
// exactly that.
void HashChainMatchFinder::MoveFrameDown(Chain& chain, int shift) {
  // The one entry moved beyond the block (to 8704, from the spare) belongs
  // to a position inserted again anyway.
  static_assert(kBlockSize + kLastFrameOffset + 1 + kBlockSize + 1 <= std::tuple_size_v<decltype(chain.prev)>);
  const auto amount = static_cast<std::uint16_t>(shift);
  scan::SubtractSaturating(chain.prev.data() + shift + 1, chain.prev.data() + 1, kBlockSize + 1, amount);
  scan::SubtractSaturating(chain.head.data(), chain.head.data(), chain.head.size(), amount);
}

void HashChainMatchFinder::BeginBlock(const HistoryWindow& window, int n, bool first_block) {
  const bool carry = !first_block && can_carry_ && std::memcmp(window.bytes.data() + 1, saved_.data(), kBlockSize) == 0;
  bytes_ = window.bytes.data();
  last_ = kBlockSize + n;
  first_block_ = first_block;
  floor_ = first_block ? kBlockStart : 1;
  const int old_key = long_key_;
  ChooseLongKey(first_block);
  // The block just finished moves from window 8704.. to 1..: either the
  // frame moves with it (the offset grows by 8703, nothing to touch), or,
  // where that would pass the last offset, the entries move down instead
  // (offset back to 0). The first block of a file reaches no position below
  // 8704: an offset that puts every entry stored below that puts the last
  // file's entries out of reach, as the next block of a file does. So a new
  // file (a reused encoder, the next file of a batch) clears no heads until
  // the frames run out, which for small files takes hundreds of them.
  const bool move_entries = carry && frame_offset_ + kBlockSize > kLastFrameOffset;
  const int shift = kBlockSize + frame_offset_;
  const int fresh_offset = std::max(0, entries_top_ - kBlockSize);
  const bool skip_clear = first_block && !tables_fresh_ && offset_known_ && fresh_offset <= kLastFrameOffset;
  if (carry && !move_entries) {
    frame_offset_ += kBlockSize;
  } else if (skip_clear) {
    frame_offset_ = fresh_offset;
  } else {
    frame_offset_ = 0;
  }
  bool cleared_both = true;
  for (Chain* chain : {&short_, &long_}) {
    if (carry && (chain == &short_ || long_key_ == old_key)) {
      if (move_entries) MoveFrameDown(*chain, shift);
      chain->insert_next -= kBlockSize;
      cleared_both = false;
    } else {
      if (!tables_fresh_ && !skip_clear) {
        chain->head.fill(0);
      } else {
        cleared_both = false;
      }
      chain->insert_next = floor_;
    }
  }
  // Entries inserted from here on stand at most last_ + frame_offset_.
  int top_before = cleared_both || tables_fresh_ ? 0 : entries_top_;
  if (move_entries) top_before = std::max(0, top_before - shift);
  entries_top_ = std::max(top_before, last_ + frame_offset_);
  tables_fresh_ = false;
  offset_known_ = true;
  can_carry_ = n == kBlockSize;
  if (can_carry_) std::memcpy(saved_.data(), window.CurrentBlock(), kBlockSize);
  index276_.built = false;
  // The block just finished was ordered as the current one; a previous
  // block this finder did not see is ordered now.
  if (carry) {
    previous_order_ ^= 1;
  } else if (!first_block) {
    byte_order_[previous_order_].Fill(bytes_ + 1, kBlockSize);
  }
  byte_order_[previous_order_ ^ 1].Fill(bytes_ + kBlockStart, n);
  parity_upto_.fill(0);
  stale_odd_.fill(0);
  periodic_memo_.period = 0;
  ahead_pos_ = 0;
}

void HashChainMatchFinder::ByteOrder::Fill(const std::uint8_t* bytes, int n) {
  summary.fill(0);
  const auto count = static_cast<std::size_t>(n);
  // The value stored never depends on the value loaded, so a repeated byte
  // value makes no chain of dependences through the summary (which a
  // running count would); the bytes are read 8 at a time, as a byte load
  // could alias the stores and be repeated.
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const std::uint64_t eight = Load64(bytes + i);
    for (std::size_t k = 0; k < 8; ++k) {
      const auto value = static_cast<std::uint8_t>(eight >> (8 * k));
      before[i + k] = summary[value];
      summary[value] = static_cast<std::uint16_t>(i + k + 1);
    }
  }
  for (; i < count; ++i) {
    const std::uint8_t value = bytes[i];
    before[i] = summary[value];
    summary[value] = static_cast<std::uint16_t>(i + 1);
  }
}

template <bool kWide>
void HashChainMatchFinder::InsertUpTo(int stop) {
  const std::uint8_t* w = bytes_;
  const int short_stop = std::min(stop, last_ - 2);
  const int long_stop = std::min(stop, last_ - long_key_ + 1);
  // Local pointers and counters: the loops store nothing but chain entries.
  const int offset = frame_offset_;
  const std::uint64_t long_mask = long_mask_;
  std::uint16_t* short_head = short_.head.data();
  std::uint16_t* short_prev = short_.prev.data() + offset;
  std::uint16_t* long_head = long_.head.data();
  std::uint16_t* long_prev = long_.prev.data() + offset;
  auto long_bucket = [&](int p, std::uint64_t first) {
    if constexpr (kWide) {
      return LongBucket(WideKeyOf(first, Load64(w + p + kWideLongKey - 8)));
    } else {
      return LongBucket(LongKeyOf(first, long_mask));
    }
  };
  int p = short_.insert_next;
  int q = long_.insert_next;
  // Both chains usually stand at the same position: one read, two hashes.
  if (q == p && p <= long_stop) {
    InsertBoth<kWide>(p, long_stop + 1);
    p = q = long_stop + 1;
  }
  for (; p <= short_stop; ++p) Link(short_head, short_prev, ShortHash(Load64(w + p)), p, offset);
  for (; q <= long_stop; ++q) Link(long_head, long_prev, long_bucket(q, Load64(w + q)), q, offset);
  short_.insert_next = std::max(p, short_.insert_next);
  long_.insert_next = std::max(q, long_.insert_next);
}

template void HashChainMatchFinder::InsertUpTo<false>(int stop);
template void HashChainMatchFinder::InsertUpTo<true>(int stop);

// The long chain pays off when most matches are at least as long as its
// key; a key longer than most matches sends the search down the short chain
// too often. So the key follows the median match length of the previous
// block. A new key means indexing the previous block again, so a key one
// step away has to be asked for by two blocks in a row.
void HashChainMatchFinder::ChooseLongKey(bool first_block) {
  if (first_block) {
    long_key_ = kDefaultLongKey;
    key_votes_ = 0;
  } else {
    int matches = 0;
    for (int length = kMinMatch; length <= kWideLongKey; ++length) {
      matches += length_counts_[static_cast<std::size_t>(length)];
    }
    if (matches > 0) {
      int median = kMinMatch;
      for (int seen = 0;; ++median) {
        seen += length_counts_[static_cast<std::size_t>(median)];
        if (2 * seen >= matches) break;
      }
      const bool wide = 100 * length_counts_[kWideLongKey] >= kWidePercent * matches;
      const int wanted = wide ? kWideLongKey : std::clamp(median, kMinLongKey, kMaxLongKey);
      const int step = wanted > long_key_ ? wanted - long_key_ : long_key_ - wanted;
      key_votes_ = step == 0 ? 0 : key_votes_ + 1;
      if (step >= 2 || (step == 1 && key_votes_ >= 2)) {
        long_key_ = wanted;
        key_votes_ = 0;
      }
    }
  }
  long_mask_ = KeyMask(long_key_);
  wide_ = long_key_ > kMaxLongKey;
  length_counts_.fill(0);
}

HashChainMatchFinder::Candidate HashChainMatchFinder::JumpAlongRun(int b, int length, const RunJump& jump) const {
  const std::uint8_t* w = bytes_;
  const int x = b + length;  // the run of the value at b ends here
  const int back = CommonSuffix(w + b, w + b + 1, std::min(jump.run, x - jump.lo) - length);
  const int target = b - back;
  if (back == 0 || target == jump.excluded || x - target < jump.min_length) return {b, length};
  return {target, x - target == jump.run ? MatchLength(w + target, w + jump.pos, jump.limit) : x - target};
}

// Some candidate matches all 276 bytes; the oldest one at distance 276 or
// more (and not dropped by the stale skip) is the answer, if there is one.
// `entry` is that candidate's entry on `chain`, `shift` positions after it;
// every older candidate of a 276-byte match is on the chain behind it.
HashChainMatchFinder::Found HashChainMatchFinder::SearchOldest276(int pos, int lo, const Chain& chain, int entry,
                                                                  int shift) {
  const std::uint8_t* w = bytes_;
  const std::uint8_t* cur = w + pos;
  const int latest = pos - kMaxMatch;
  const Found none{0, 0, true};
  if (latest < lo) return none;
  if (index276_.built) return IndexedOldest276(pos, lo, lo, latest);

  // Runs and periods have the answer near the lower limit: when the bytes
  // repeat with the candidate's distance, within that distance of it. A
  // scan forward from the limit finds the oldest first. Going forward, the
  // first position holding the current byte value is the one the stale
  // skip may drop.
  const std::uint8_t value = cur[0];
  const int span = std::clamp(pos - (entry - shift), kOldestScan, kOldestScanLongest);
  // A quick test before comparing: the byte where a short period at the
  // start of cur (1 to 4 bytes: runs, "abab...") breaks, as far in as
  // possible; candidates in the same runs or periods differ there. A period
  // that does not break within 276 bytes goes run by run instead.
  int telling = 1;
  for (int period = 1; period <= 4; ++period) {
    const int repeated = MatchLength(cur + period, cur, kMaxMatch - period);
    if (repeated == kMaxMatch - period) return OldestPeriodic276(pos, lo, latest, period);
    telling = std::max(telling, period + repeated);
  }
  telling = std::min(telling, kMaxMatch - 1);
  int scan_last = std::min(latest, lo + span - 1);
  for (int q = lo; q <= scan_last; ++q) {
    ++work_;
    if (w[q] != value || w[q + telling] != cur[telling] || MatchLength(w + q, cur, kMaxMatch) < kMaxMatch) continue;
    if (first_block_ || !IsDropped(q, lo)) return {kMaxMatch, pos - q, true};
    // The next one stands in for a dropped one: when the bytes repeat, it
    // is as far on again.
    scan_last = std::min(latest, q + span);
  }
  if (scan_last == latest) return none;

  // Otherwise walk the chain for the two oldest candidates beyond the
  // scanned part; the second one stands in if the oldest is dropped. A chain
  // of thousands of positions (a run or a period longer than the scan) is
  // left to the index of 276-byte strings instead.
  int oldest = 0;
  int second = 0;
  const std::uint16_t* prev = chain.prev.data() + frame_offset_;
  int steps = 0;
  for (int e = entry; e - shift > scan_last; e = FromFrame(prev[e])) {
    ++work_;
    if (++steps > kOldestWalk) return IndexedOldest276(pos, lo, scan_last + 1, latest);
    const int b = e - shift;
    if (b <= latest && w[b + kMaxMatch - 1] == cur[kMaxMatch - 1] && MatchLength(w + b, cur, kMaxMatch) == kMaxMatch) {
      second = oldest;
      oldest = b;
    }
  }
  if (oldest != 0 && !first_block_ && IsDropped(oldest, lo)) oldest = second;
  if (oldest == 0) return none;
  return {kMaxMatch, pos - oldest, true};
}

// The 276 bytes at pos repeat with a period of `period` bytes (1 for a run
// of one value), the shortest one. The oldest candidate is the first
// position from the lower limit on that matches them all. After a position
// q that matches only the first `here` bytes, no start from q + 1 to
// q + here - period matches: its first `period` bytes lie in the matched
// part, so it either holds the period turned (which a shortest period never
// equals) or breaks at the same byte sooner. Of the starts after that, the
// ones before the breaking byte need it somewhere in the period, so when it
// is not there the search goes on behind it. Where many short stretches of
// other periods cost a test each, the index of 276-byte strings takes over.
HashChainMatchFinder::Found HashChainMatchFinder::OldestPeriodic276(int pos, int lo, int latest, int period) {
  const std::uint8_t* w = bytes_;
  const std::uint8_t* cur = w + pos;
  const std::uint8_t value = cur[0];
  // Searches along one long run or period ask for the same 276 bytes again
  // and again, each time from a slightly higher limit: the memo says where
  // the last one found its first match (none before it from its limit on)
  // or, if it found none, how far it looked.
  const std::uint64_t pattern = Load64(cur) & KeyMask(period);
  int q = lo;
  if (periodic_memo_.period == period && periodic_memo_.pattern == pattern) q = std::max(q, periodic_memo_.resume);
  periodic_memo_ = {period, pattern, latest + 1};
  bool first_match = true;
  int tests = 0;
  while (q <= latest) {
    ++work_;
    if (w[q] != value) {
      const void* next = std::memchr(w + q, value, static_cast<std::size_t>(latest - q + 1));
      if (next == nullptr) break;
      q = static_cast<int>(static_cast<const std::uint8_t*>(next) - w);
    }
    const int here = MatchLength(w + q, cur, kMaxMatch);
    if (here < kMaxMatch) {
      if (first_match && ++tests > kPeriodicTests) {
        // Nothing matched from the lower limit to q: the oldest match from
        // q on is the answer.
        periodic_memo_.period = 0;
        return IndexedOldest276(pos, lo, q, latest);
      }
      const bool in_period = std::memchr(cur, w[q + here], static_cast<std::size_t>(period)) != nullptr;
      q = in_period ? q + std::max(1, here - period + 1) : q + here + 1;
      continue;
    }
    if (first_match) {
      periodic_memo_.resume = q;
      first_match = false;
    }
    // The first occurrence of the value may be dropped by the stale skip;
    // then the search goes on from the next position.
    if (!first_block_ && IsDropped(q, lo)) {
      ++q;
      continue;
    }
    return {kMaxMatch, pos - q, true};
  }
  return {0, 0, true};
}

// The same search as the chain walk above, over positions after..latest,
// through the index (built on first use in the block).
HashChainMatchFinder::Found HashChainMatchFinder::IndexedOldest276(int pos, int lo, int after, int latest) {
  if (!index276_.built) Build276Index(lo);
  const std::uint8_t* w = bytes_;
  const std::uint8_t* cur = w + pos;
  const std::size_t bucket = index276_.bucket[static_cast<std::size_t>(pos)];
  // The lower limit only grows within a block, so positions below it leave
  // the bucket for good.
  std::uint16_t& head = index276_.oldest[bucket];
  int q = head;
  while (q != 0 && q < lo) q = index276_.next[static_cast<std::size_t>(q)];
  head = static_cast<std::uint16_t>(q);
  int oldest = 0;
  for (; q != 0 && q <= latest; q = index276_.next[static_cast<std::size_t>(q)]) {
    ++work_;
    if (q < after || std::memcmp(w + q, cur, kMaxMatch) != 0) continue;
    if (oldest != 0) return {kMaxMatch, pos - q, true};  // the oldest was dropped
    oldest = q;
    if (first_block_ || !IsDropped(oldest, lo)) return {kMaxMatch, pos - oldest, true};
  }
  return {0, 0, true};
}

// Hashes every 276-byte string starting at from..last - 275 and lists the
// positions of each bucket in increasing order. The hash XORs the bytes'
// words rotated by their distance from the string's end, so moving one byte
// on is a rotation and two XORs.
void HashChainMatchFinder::Build276Index(int from) {
  Index276& x = index276_;
  x.built = true;
  const int to = last_ - kMaxMatch + 1;
  x.oldest.fill(0);
  x.newest.fill(0);
  const std::uint8_t* w = bytes_;
  keys_.DrawByteWords();
  const std::array<std::uint64_t, 256>& words = keys_.byte_words;
  std::uint64_t hash = 0;
  for (int i = 0; i < kMaxMatch; ++i) hash = std::rotl(hash, 1) ^ words[w[from + i]];
  for (int q = from; q <= to; ++q) {
    const auto bucket = static_cast<std::uint16_t>(hash >> (64 - Index276::kBits));
    const auto at = static_cast<std::size_t>(q);
    x.bucket[at] = bucket;
    x.next[at] = 0;
    std::uint16_t& newest = x.newest[bucket];
    if (newest == 0) {
      x.oldest[bucket] = static_cast<std::uint16_t>(q);
    } else {
      x.next[newest] = static_cast<std::uint16_t>(q);
    }
    newest = static_cast<std::uint16_t>(q);
    hash = std::rotl(hash, 1) ^ (std::rotl(words[w[q]], kMaxMatch % 64) ^ words[w[q + kMaxMatch]]);
    ++work_;
  }
}

// The count is kept per value up to the highest lower limit asked about so
// far; limits only grow within a block.
bool HashChainMatchFinder::StaleCountIsOdd(int value, int lo) {
  const auto v = static_cast<std::size_t>(value);
  const int from = parity_upto_[v] + 1;
  unsigned odd = stale_odd_[v];
  if (lo > from) {
    odd ^= scan::CountParity(bytes_ + from, static_cast<std::size_t>(lo - from), static_cast<std::uint8_t>(value));
  }
  parity_upto_[v] = std::max(parity_upto_[v], lo - 1);
  stale_odd_[v] = static_cast<std::uint8_t>(odd);
  return odd != 0;
}

}  // namespace brevox::detail
