// The match finder as the format defines it: walk the list of the current
// byte value from its oldest position and keep the longest match. This is
// the behaviour every other match finder must reproduce exactly.
#pragma once

#include "engine/history_window.h"
#include "engine/match.h"
#include "engine/reference/chain_index.h"

namespace brevox::detail {

// Best match for the bytes at `pos`, from earlier positions not below
// `lower`, reading no byte beyond `last`.
//
// Rules that decide the bit stream:
//  - stale positions (below `lower`) are skipped two links at a time, which
//    can step over the oldest usable candidate;
//  - a later candidate of equal length wins (nearest), except that the
//    search stops at the first candidate reaching kMaxMatch (oldest);
//  - a match never overlaps the bytes being coded (length <= distance) and
//    never reads past `last`.
Match FindMatch(const HistoryWindow& window, const ChainIndex& index, int pos, int lower, int last);

}  // namespace brevox::detail
