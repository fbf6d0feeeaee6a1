#include "engine/reference/chain_index.h"

namespace brevox::detail {

void IndexWindow(ChainIndex& index, const HistoryWindow& window, int from, int to) {
  index.first.fill(0);
  index.last.fill(0);
  index.next.fill(0);
  for (int p = from; p <= to; ++p) {
    const std::size_t v = window[p];
    const auto pos = static_cast<std::uint16_t>(p);
    if (index.first[v] == 0) {
      index.first[v] = pos;
    } else {
      index.next[index.last[v]] = pos;
    }
    index.last[v] = pos;
  }
}

}  // namespace brevox::detail
