// Runs whole inputs through the block encoder and decoder the way the file
// operations do: 8703-byte blocks, the window carried from block to block.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/block_decoder.h"
#include "engine/block_encoder.h"
#include "engine/reference/block_streams.h"
#include "tests/support/test_data.h"

namespace brevox::test {

using PackedBlock = brevox::PackedBlock;

// Encodes with the fast encoder unless told otherwise (e.g. the reference
// encoder of engine/reference/reference_block_encoder.h).
template <class Encoder = BlockEncoder>
std::vector<PackedBlock> EncodeAll(const Bytes& input) {
  return EncodeBlocks<Encoder>(input);
}

// Decodes `blocks` in order; stops at the first block the decoder rejects
// and returns its status.
inline DecodeStatus DecodeAll(const std::vector<PackedBlock>& blocks, Bytes& output) {
  auto decoder = std::make_unique<BlockDecoder>();
  decoder->Reset();
  output.clear();
  for (const PackedBlock& block : blocks) {
    std::memcpy(decoder->PackedBytes(), block.packed.data(), block.packed.size());
    const DecodeStatus status = decoder->DecodeBlock(block.raw_length, static_cast<std::uint32_t>(block.packed.size()),
                                                     &block == &blocks.front());
    if (status != DecodeStatus::kOk) return status;
    const std::uint8_t* bytes = decoder->Window().CurrentBlock();
    output.insert(output.end(), bytes, bytes + block.raw_length);
    decoder->Window().ShiftBlock(block.raw_length);
  }
  return DecodeStatus::kOk;
}

}  // namespace brevox::test
