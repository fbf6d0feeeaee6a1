#include "engine/block_encoder.h"

#include <algorithm>

namespace brevox {

void FindMatchesOnEveryPath(HashChainMatchFinder& finder, const HistoryWindow& window, int n, bool first_block,
                            BlockMatches& out) {
  finder.BeginBlock(window, n, first_block);
  std::fill_n(out.reached.begin(), n, std::uint8_t{0});
  out.reached[0] = 1;
  for (int i = 0; i < n; ++i) {
    if (out.reached[static_cast<std::size_t>(i)] == 0) continue;
    const Match m = finder.Find(kBlockStart + i);
    out.at[static_cast<std::size_t>(i)] = m;
    // Where the coding goes on: as EncodeBlock decides, and after a far
    // match of 3 bytes both ways.
    const bool far_three = m.length == kMinMatch && m.distance >= kFarDistance;
    const int step = m.length <= 2 ? 1 : m.length;
    if (i + step < n) out.reached[static_cast<std::size_t>(i + step)] = 1;
    if (far_three && i + 1 < n) out.reached[static_cast<std::size_t>(i + 1)] = 1;
  }
}

template class BasicBlockEncoder<HashChainMatchFinder>;

}  // namespace brevox
