// Turns the current block of the history window into one packed bit stream,
// token by token, coding each token with the adaptive model.
//
// The encoder is a template over its match finder. Both finders choose the
// same match at every position, so both encoders write the same bits:
//  - BlockEncoder uses HashChainMatchFinder (fast);
//  - ReferenceBlockEncoder uses ChainWalkMatchFinder, the straightforward
//    chain walk that defines the choice, for tests and benchmarks.
// The objects hold fixed tables (about 0.45 MB); allocate them on the heap.
#pragma once

#include <array>
#include <cstdint>

#include "chain_walk_match_finder.h"
#include "format_constants.h"
#include "hash_chain_match_finder.h"
#include "history_window.h"
#include "symbol_model.h"

namespace brevox {

template <class MatchFinder>
class BasicBlockEncoder {
 public:
  // Start of a file: fresh model, zero-filled window.
  void Reset();

  // The caller places the block's bytes at window positions 8704.. and, after
  // encoding, shifts them to the front with Window().ShiftBlock(n).
  HistoryWindow& Window() { return window_; }
  const HistoryWindow& Window() const { return window_; }
  SymbolModel& Model() { return model_; }

  // Encodes the n bytes (1..8703) at positions 8704..8703+n and returns the
  // packed length. `first_block` is true for the first block of a file.
  std::uint32_t EncodeBlock(int n, bool first_block);

  // Packed bytes of the last block: buffer indexes 1..packed length; the
  // bytes after them are zero. Mutable so the scrambler can work in place.
  std::uint8_t* Buffer() { return buffer_.data(); }
  std::uint8_t* PackedBytes() { return buffer_.data() + 1; }

 private:
  SymbolModel model_;
  HistoryWindow window_;
  MatchFinder finder_;
  std::array<std::uint8_t, kBlockBufferSize> buffer_{};
  std::uint32_t used_ = 0;  // packed length of the last block
};

using BlockEncoder = BasicBlockEncoder<HashChainMatchFinder>;
using ReferenceBlockEncoder = BasicBlockEncoder<ChainWalkMatchFinder>;

extern template class BasicBlockEncoder<HashChainMatchFinder>;
extern template class BasicBlockEncoder<ChainWalkMatchFinder>;

}  // namespace brevox
