#include "engine/reference/find_match.h"

namespace brevox::detail {

Match FindMatch(const HistoryWindow& window, const ChainIndex& index, int pos, int lower, int last) {
  int best_length = 2;
  int best_distance = 0;
  int b = index.first[window[pos]];
  // pos itself is on this list after b, so Next(b) is never 0 here.
  while (b != 0 && b < lower) b = index.Next(index.Next(b));
  if (b != 0 && b < pos) {
    for (;;) {
      int length = 1;
      while (pos + length <= last && window[pos + length] == window[b + length] && length < kMaxMatch &&
             b + length < pos) {
        ++length;
      }
      if (length >= best_length) {
        best_length = length;
        best_distance = pos - b;
      }
      b = index.Next(b);
      if (b == 0 || best_length == kMaxMatch || b >= pos) break;
    }
  }
  return {static_cast<std::uint16_t>(best_length), static_cast<std::uint16_t>(best_distance)};
}

}  // namespace brevox::detail
