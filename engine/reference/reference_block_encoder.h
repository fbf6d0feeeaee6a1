// The block encoder over the chain-walking FindMatch: slow, plainly the
// format's rules, and the yardstick the fast encoder's output is compared
// with byte for byte.
#pragma once

#include "engine/block_encoder.h"
#include "engine/reference/chain_walk_match_finder.h"

namespace brevox::detail {

using ReferenceBlockEncoder = BasicBlockEncoder<ChainWalkMatchFinder>;
extern template class BasicBlockEncoder<ChainWalkMatchFinder>;

}  // namespace brevox::detail
