// The chain-walking FindMatch packaged with its index, behind the same
// interface as HashChainMatchFinder, so the block encoder can run with
// either. The encoder uses the hash-chain finder; tests run it with this one
// to check that whole streams come out identical.
#pragma once

#include "engine/format_constants.h"
#include "engine/history_window.h"
#include "engine/reference/chain_index.h"
#include "engine/reference/find_match.h"

namespace brevox::detail {

class ChainWalkMatchFinder {
 public:
  void Reset() {}

  void BeginBlock(const HistoryWindow& window, int n, bool first_block) {
    window_ = &window;
    last_ = kBlockSize + n;
    first_block_ = first_block;
    IndexWindow(index_, window, first_block ? kBlockStart : 1, last_);
  }

  Match Find(int pos) const {
    const int lower = first_block_ ? kBlockStart : pos - kMaxDistance;
    return FindMatch(*window_, index_, pos, lower, last_);
  }

 private:
  const HistoryWindow* window_ = nullptr;
  int last_ = 0;
  bool first_block_ = true;
  ChainIndex index_;
};

}  // namespace brevox::detail
