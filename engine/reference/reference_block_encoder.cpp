#include "engine/reference/reference_block_encoder.h"

namespace brevox {

template class BasicBlockEncoder<ChainWalkMatchFinder>;

}  // namespace brevox
