// Runs whole inputs through the block encoder and decoder the way the file
// operations do: 8703-byte blocks, the window carried from block to block.
#pragma once

#include <vector>

#include "engine/block_decoder.h"
#include "engine/block_encoder.h"
#include "engine/reference/block_streams.h"
#include "tests/support/test_data.h"

namespace brevox::detail::test {

using PackedBlock = brevox::detail::PackedBlock;

// Encodes with the fast encoder unless told otherwise (e.g. the reference
// encoder of engine/reference/reference_block_encoder.h), at the default
// level unless told otherwise.
template <class Encoder = BlockEncoder>
std::vector<PackedBlock> EncodeAll(const Bytes& input, int level = kDefaultLevel) {
  return EncodeBlocks<Encoder>(input, level);
}

// Decodes `blocks` in order; stops at the first block the decoder rejects
// and returns its status.
inline DecodeStatus DecodeAll(const std::vector<PackedBlock>& blocks, Bytes& output) {
  return DecodeBlocks<BlockDecoder>(blocks, output);
}

}  // namespace brevox::detail::test
