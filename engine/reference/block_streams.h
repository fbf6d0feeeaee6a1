// Whole inputs through a block encoder as the file writer runs it: blocks of
// 8703 bytes, the window carried from block to block. For comparing the
// encoders with each other: the tests and the fuzz targets use it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/block_decoder.h"
#include "engine/block_encoder.h"
#include "engine/compression_level.h"
#include "engine/format_constants.h"
#include "engine/hash_chain_match_finder.h"
#include "engine/history_window.h"

namespace brevox::detail {

struct PackedBlock {
  int raw_length;
  std::vector<std::uint8_t> packed;  // buffer indexes 1..packed length
  bool operator==(const PackedBlock&) const = default;
};

template <class Encoder>
std::vector<PackedBlock> EncodeBlocks(const std::vector<std::uint8_t>& input, int level = kDefaultLevel) {
  auto encoder = std::make_unique<Encoder>();
  encoder->SetLevel(level);
  encoder->Reset();
  std::vector<PackedBlock> blocks;
  for (std::size_t done = 0; done < input.size();) {
    const int n = static_cast<int>(std::min<std::size_t>(kBlockSize, input.size() - done));
    std::memcpy(encoder->Window().CurrentBlock(), input.data() + done, static_cast<std::size_t>(n));
    const std::uint32_t packed = encoder->EncodeBlock(n, done == 0);
    blocks.push_back({n, std::vector<std::uint8_t>(encoder->PackedBytes(), encoder->PackedBytes() + packed)});
    encoder->Window().ShiftBlock(n);
    done += static_cast<std::size_t>(n);
  }
  return blocks;
}

// Decodes `blocks` in order into `output`; the status of the first block
// the decoder rejects, or kOk. Any decoder with the interface of
// BlockDecoder (TreeWalkDecoder, say).
template <class Decoder>
DecodeStatus DecodeBlocks(const std::vector<PackedBlock>& blocks, std::vector<std::uint8_t>& output) {
  auto decoder = std::make_unique<Decoder>();
  decoder->Reset();
  output.clear();
  for (const PackedBlock& block : blocks) {
    std::copy(block.packed.begin(), block.packed.end(), decoder->PackedBytes());
    const DecodeStatus status = decoder->DecodeBlock(block.raw_length, static_cast<std::uint32_t>(block.packed.size()),
                                                     &block == &blocks.front());
    if (status != DecodeStatus::kOk) return status;
    const std::uint8_t* bytes = decoder->Window().CurrentBlock();
    output.insert(output.end(), bytes, bytes + block.raw_length);
    decoder->Window().ShiftBlock(block.raw_length);
  }
  return DecodeStatus::kOk;
}

// As the writer's threads run it: blocks searched ahead by a fresh finder
// for each run of `run_blocks` blocks (it finds the previous block in the
// window and indexes it afresh), then coded in order; the coder searches
// the positions the search ahead left out. `literal_way_tokens` as for
// FindMatchesAhead.
inline std::vector<PackedBlock> EncodeBlocksSearchedAhead(const std::vector<std::uint8_t>& input, int run_blocks,
                                                          int literal_way_tokens) {
  auto coder = std::make_unique<BlockEncoder>();
  coder->Reset();
  auto finder = std::make_unique<HashChainMatchFinder>();
  auto window = std::make_unique<HistoryWindow>();
  auto matches = std::make_unique<BlockMatches>();
  std::vector<PackedBlock> blocks;
  for (std::size_t done = 0, block = 0; done < input.size(); ++block) {
    const int n = static_cast<int>(std::min<std::size_t>(kBlockSize, input.size() - done));
    if (block % static_cast<std::size_t>(run_blocks) == 0) finder = std::make_unique<HashChainMatchFinder>();
    std::memcpy(window->CurrentBlock(), input.data() + done, static_cast<std::size_t>(n));
    FindMatchesAhead(*finder, *window, n, done == 0, *matches, literal_way_tokens);
    std::memcpy(coder->Window().CurrentBlock(), input.data() + done, static_cast<std::size_t>(n));
    const std::uint32_t packed = coder->EncodeBlock(n, done == 0, *matches);
    blocks.push_back({n, std::vector<std::uint8_t>(coder->PackedBytes(), coder->PackedBytes() + packed)});
    coder->Window().ShiftBlock(n);
    window->ShiftBlock(n);
    done += static_cast<std::size_t>(n);
  }
  return blocks;
}

}  // namespace brevox::detail
