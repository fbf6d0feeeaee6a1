// The best level's parse: for each block, the tokens whose codes and fields
// add up to the fewest bits, found as the shortest path through the block's
// positions (a literal or a match from each), with the codes the model will
// use. The model changes as the block is coded only when it rebuilds; when
// a rebuild falls within the block, the block is parsed a second time with
// the codes the model would build from the first parse's tokens.
//
// At each position the finder offers the longest near match (distance below
// 512, cheaper fields) and the longest at any distance; any shorter length
// at the same distance is a match too. Inside a long match the positions are
// not searched; they keep what is left of it.
#pragma once

#include <array>
#include <cstdint>

#include "engine/bounded_match_finder.h"
#include "engine/format_constants.h"
#include "engine/history_window.h"
#include "engine/symbol_model.h"
#include "engine/token_writer.h"

namespace brevox::detail {

class OptimalParser {
 public:
  // Writes the tokens of the block of n bytes at window positions 8704..;
  // `finder` has begun the block. The writer is taken and handed back by
  // value, as for GreedyParse.
  TokenWriter Parse(const HistoryWindow& window, int n, BoundedMatchFinder& finder, int chain_steps, TokenWriter out);

 private:
  // A match at least this long is taken as found: the positions inside it
  // are not searched.
  static constexpr int kTakeWhole = 64;
  // Lengths tried one by one at each position; a longer match is tried at
  // its full length only (from 21 bytes on every length costs the same).
  static constexpr int kLengthsTried = 80;

  struct Prices {
    std::array<std::uint32_t, 256> literal;
    std::array<std::uint32_t, kMaxMatch + 1> near;
    std::array<std::uint32_t, kMaxMatch + 1> far;
  };
  struct Way {
    std::uint32_t cost;    // bits from the block's start
    std::uint16_t length;  // of the token that ends here (1: literal)
    std::uint16_t distance;
  };

  static void SetPrices(const SymbolModel& model, Prices& prices);
  // Fills ways_ from prices_; returns the number of tokens of the cheapest
  // way, which it leaves in tokens_ (in block order).
  int ShortestPath(const std::uint8_t* block, int n);

  std::array<BoundedMatchFinder::Best, kBlockSize> found_;
  std::array<Way, kBlockSize + 1> ways_;
  std::array<Way, kBlockSize> tokens_;
  Prices prices_;
  SymbolModel projected_;
};

}  // namespace brevox::detail
