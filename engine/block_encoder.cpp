#include "engine/block_encoder.h"

namespace brevox {

template class BasicBlockEncoder<HashChainMatchFinder>;

}  // namespace brevox
