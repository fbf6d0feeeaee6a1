#include "engine/reference/reference_block_encoder.h"

namespace brevox::detail {

template class BasicBlockEncoder<ChainWalkMatchFinder>;

}  // namespace brevox::detail
