#include "engine/optimal_parse.h"

#include <algorithm>
#include <limits>

namespace brevox::detail {

void OptimalParser::SetPrices(const SymbolModel& model, Prices& prices) {
  for (int byte = 0; byte < 256; ++byte) {
    prices.literal[static_cast<std::size_t>(byte)] = static_cast<std::uint32_t>(model.CodeLength(byte));
  }
  for (int length = kMinMatch; length <= kMaxMatch; ++length) {
    const auto at = static_cast<std::size_t>(length);
    prices.near[at] = static_cast<std::uint32_t>(model.CodeLength(MatchSymbol(length, 1)) + MatchFieldBits(length, 1));
    prices.far[at] = static_cast<std::uint32_t>(model.CodeLength(MatchSymbol(length, kFarDistance)) +
                                                MatchFieldBits(length, kFarDistance));
  }
}

int OptimalParser::ShortestPath(const std::uint8_t* block, int n) {
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::fill_n(ways_.begin(), n + 1, Way{kNone, 0, 0});
  ways_[0].cost = 0;
  auto relax = [&](int to, std::uint32_t cost, int length, int distance) {
    Way& way = ways_[static_cast<std::size_t>(to)];
    if (cost < way.cost) way = {cost, static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)};
  };
  auto relax_match = [&](int from, std::uint32_t cost, const Match& m,
                         const std::array<std::uint32_t, kMaxMatch + 1>& price) {
    const int tried = std::min<int>(m.length, kLengthsTried);
    for (int length = kMinMatch; length <= tried; ++length) {
      relax(from + length, cost + price[static_cast<std::size_t>(length)], length, m.distance);
    }
    if (m.length > tried) relax(from + m.length, cost + price[m.length], m.length, m.distance);
  };
  for (int i = 0; i < n; ++i) {
    const std::uint32_t cost = ways_[static_cast<std::size_t>(i)].cost;
    relax(i + 1, cost + prices_.literal[block[i]], 1, 0);
    const BoundedMatchFinder::Best& found = found_[static_cast<std::size_t>(i)];
    if (found.near.length >= kMinMatch) relax_match(i, cost, found.near, prices_.near);
    if (found.any.length > found.near.length) relax_match(i, cost, found.any, prices_.far);
  }
  // Back from the end, then turned to block order.
  int count = 0;
  for (int at = n; at > 0; at -= ways_[static_cast<std::size_t>(at)].length) {
    tokens_[static_cast<std::size_t>(count++)] = ways_[static_cast<std::size_t>(at)];
  }
  std::reverse(tokens_.begin(), tokens_.begin() + count);
  return count;
}

TokenWriter OptimalParser::Parse(const HistoryWindow& window, int n, BoundedMatchFinder& finder, int chain_steps,
                                 TokenWriter out) {
  for (int i = 0; i < n;) {
    const BoundedMatchFinder::Best found = finder.Find(kBlockStart + i, chain_steps);
    found_[static_cast<std::size_t>(i)] = found;
    if (found.any.length < kTakeWhole) {
      ++i;
      continue;
    }
    // What is left of the match at each position inside it.
    for (int k = 1; k < found.any.length; ++k) {
      auto left = [k](Match m) {
        return m.length - k >= kMinMatch ? Match{static_cast<std::uint16_t>(m.length - k), m.distance} : Match{0, 0};
      };
      found_[static_cast<std::size_t>(i + k)] = {left(found.near), left(found.any)};
    }
    i += found.any.length;
  }

  const std::uint8_t* block = window.CurrentBlock();
  const SymbolModel& model = out.Model();
  SetPrices(model, prices_);
  int count = ShortestPath(block, n);
  if (model.UpdatesBeforeRebuild() < static_cast<std::uint32_t>(count)) {
    // The codes change within the block: price it again with the codes
    // the model would build from these tokens.
    projected_ = model;
    int at = 0;
    for (int t = 0; t < count; ++t) {
      const Way& token = tokens_[static_cast<std::size_t>(t)];
      projected_.CountSymbol(token.length == 1 ? block[at] : MatchSymbol(token.length, token.distance));
      at += token.length;
    }
    projected_.BuildTree();
    SetPrices(projected_, prices_);
    count = ShortestPath(block, n);
  }
  int at = 0;
  for (int t = 0; t < count; ++t) {
    const Way& token = tokens_[static_cast<std::size_t>(t)];
    if (token.length == 1) {
      out.Literal(block[at]);
    } else {
      out.Match(token.length, token.distance);
    }
    at += token.length;
  }
  return out;
}

}  // namespace brevox::detail
