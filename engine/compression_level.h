// Compression levels, numbered as gzip's: 1 fastest, 9 smallest, 6 the
// default. Every level writes the same format; only the choice of tokens
// differs.
#pragma once

#include "engine/format_constants.h"

namespace brevox::detail {

inline constexpr int kFastestLevel = 1;
inline constexpr int kDefaultLevel = 6;
inline constexpr int kBestLevel = 9;

enum class Parse {
  kFast,       // one candidate per position, taken at once (engine/fast_parse.h)
  kGreedy,     // the longest match of a few candidates, taken at once
  kReference,  // the format's own choice of matches (the chain walk)
  kOptimal,    // the cheapest tokens by the model's code lengths, per block
};

// For the parses with a finder of their own (greedy, optimal).
struct LevelSettings {
  Parse parse;
  int chain_steps;  // candidates looked at per position
  int bucket_bits;  // of the finder's hash: fewer keep its table in the cache
  int key_length;   // of the finder's hash (3 or 4): its shortest match
  // Positions at the end of a match taken that are indexed (all: 276): the
  // rest are passed over, which costs later matches little.
  int indexed_match_tail;
  // After this many positions in a row without a match, the search goes
  // on at every second position, then every third..., as data that does
  // not compress goes by (0: never).
  int misses_before_leaps;
};

// 1 the fast parse (one candidate per position), 2..3 greedy with more
// candidates at each step, 4..8 the reference choice
// (the bytes every earlier version wrote), 9 optimal. Levels outside 1..9
// are the caller's to refuse.
constexpr LevelSettings SettingsForLevel(int level) {
  switch (level) {
    case 1: return {Parse::kFast, 1, 15, 4, 2, 32};  // what engine/fast_parse.h does
    case 2: return {Parse::kGreedy, 4, 14, 4, 8, 64};
    case 3: return {Parse::kGreedy, 12, 16, 3, kMaxMatch, 0};
    case 9: return {Parse::kOptimal, 128, 16, 3, kMaxMatch, 0};
    default: return {Parse::kReference, 0, 0, 0, 0, 0};
  }
}

}  // namespace brevox::detail
