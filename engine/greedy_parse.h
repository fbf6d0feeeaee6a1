// The fast levels' parse: at each position the longest match among a few
// candidates, taken at once; a literal where there is none. The fastest
// levels index only the end of each match, and search less often while
// nothing matches. A far match of
// 3 bytes is taken only when it costs less than three literals, as the
// reference encoder decides.
#pragma once

#include "engine/bounded_match_finder.h"
#include "engine/compression_level.h"
#include "engine/history_window.h"
#include "engine/token_writer.h"

namespace brevox::detail {

// Writes the tokens of the block of n bytes at window positions 8704..;
// `finder` has begun the block. The writer is taken and handed back by
// value: as a local its bit buffer stays in registers.
TokenWriter GreedyParse(const HistoryWindow& window, int n, BoundedMatchFinder& finder, const LevelSettings& settings,
                        TokenWriter out);

}  // namespace brevox::detail
