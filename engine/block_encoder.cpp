#include "engine/block_encoder.h"

#include <algorithm>

namespace brevox::detail {

namespace {

template <class StopCheck>
bool SearchAhead(HashChainMatchFinder& finder, const HistoryWindow& window, int n, bool first_block, BlockMatches& out,
                 int literal_way_tokens, StopCheck&& stopped) {
  finder.BeginBlock(window, n, first_block);
  std::fill_n(out.ways.begin(), n, std::uint8_t{0});
  out.ways[0] = BlockMatches::kMainWay;
  const auto side_way = static_cast<std::uint8_t>(literal_way_tokens);
  auto follow = [&](int to, std::uint8_t ways) {
    if (to < n && ways > out.ways[static_cast<std::size_t>(to)]) out.ways[static_cast<std::size_t>(to)] = ways;
  };
  auto search = [&](auto find) {
    if (literal_way_tokens == 0) {
      // The main way alone: straight from each match's end to the next.
      for (int i = 0, checked = 0; i < n;) {
        if (i >= checked) {
          if (stopped()) return false;
          checked = i + kStopCheckPositions;
        }
        const Match m = find(kBlockStart + i);
        out.at[static_cast<std::size_t>(i)] = m;
        out.ways[static_cast<std::size_t>(i)] = BlockMatches::kMainWay;
        i += m.length <= 2 ? 1 : m.length;
      }
      return true;
    }
    for (int i = 0; i < n; ++i) {
      if (i % kStopCheckPositions == 0 && stopped()) return false;
      const std::uint8_t ways = out.ways[static_cast<std::size_t>(i)];
      if (ways == 0) continue;
      const Match m = find(kBlockStart + i);
      out.at[static_cast<std::size_t>(i)] = m;
      // One token fewer to follow on a literal's way; the main way goes on.
      const auto next = static_cast<std::uint8_t>(ways == BlockMatches::kMainWay ? ways : ways - 1);
      follow(i + (m.length <= 2 ? 1 : m.length), next);
      if (m.length == kMinMatch && m.distance >= kFarDistance) {
        follow(i + 1, ways == BlockMatches::kMainWay ? side_way : next);
      }
    }
    return true;
  };
  // One loop per kind of long key, each without the test.
  if (finder.WideKey()) return search([&finder](int pos) { return finder.Find<true>(pos); });
  return search([&finder](int pos) { return finder.Find<false>(pos); });
}

}  // namespace

void FindMatchesAhead(HashChainMatchFinder& finder, const HistoryWindow& window, int n, bool first_block,
                      BlockMatches& out, int literal_way_tokens) {
  SearchAhead(finder, window, n, first_block, out, literal_way_tokens, [] { return false; });
}

bool FindMatchesAhead(HashChainMatchFinder& finder, const HistoryWindow& window, int n, bool first_block,
                      BlockMatches& out, const std::atomic<bool>& stop, int literal_way_tokens) {
  return SearchAhead(finder, window, n, first_block, out, literal_way_tokens,
                     [&stop] { return stop.load(std::memory_order_relaxed); });
}

template class BasicBlockEncoder<HashChainMatchFinder>;

}  // namespace brevox::detail
