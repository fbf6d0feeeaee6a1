#include "engine/greedy_parse.h"

#include <algorithm>
#include <bit>

namespace brevox::detail {

TokenWriter GreedyParse(const HistoryWindow& window, int n, BoundedMatchFinder& finder, const LevelSettings& settings,
                        TokenWriter out) {
  const int last = kBlockSize + n;
  const SymbolModel& model = out.Model();
  const int leap_shift = settings.misses_before_leaps != 0
                             ? static_cast<int>(std::bit_width(static_cast<unsigned>(settings.misses_before_leaps))) - 1
                             : 0;
  int misses = 0;
  for (int pos = kBlockStart; pos <= last;) {
    const Match m = finder.Find(pos, settings.chain_steps).any;
    bool take = m.length >= kMinMatch;
    if (m.length == kMinMatch && m.distance >= kFarDistance) {
      const int literals =
          model.CodeLength(window[pos]) + model.CodeLength(window[pos + 1]) + model.CodeLength(window[pos + 2]);
      take = literals >= model.CodeLength(kFirstFarShort) + kFarDistanceBits;
    }
    if (take) {
      out.Match(m.length, m.distance);
      pos += m.length;
      finder.PassOver(pos, settings.indexed_match_tail);
      misses = 0;
      continue;
    }
    out.Literal(window[pos]);
    ++pos;
    if (settings.misses_before_leaps == 0) continue;
    // Literals for the positions leapt over, which are not searched.
    const int leap = std::min((++misses >> leap_shift) - 1, last + 1 - pos);
    if (leap <= 0) continue;
    for (int i = 0; i < leap; ++i) out.Literal(window[pos + i]);
    pos += leap;
    finder.PassOver(pos, 0);
  }
  return out;
}

}  // namespace brevox::detail
