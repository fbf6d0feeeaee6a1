// A few spare blocks of memory, kept for whoever needs one next (the next
// file of a batch, on any thread), so that it finds pages already in place.
//
// Shared under a lock rather than thread_local: a thread_local with a
// destructor runs it after the thread's storage is gone in static MinGW-w64
// programs (freeing pointers read from reused memory). At most `Capacity`
// blocks are kept; the caller frees the rest. Make a pool a static that is
// never destroyed (`static auto* const pool = new SparePool<...>`), so that
// a block given back during the exit still finds it.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <utility>

namespace brevox::detail {

template <class Block, std::size_t Capacity>
class SparePool {
 public:
  // A spare block, or nullptr.
  Block* Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return count_ == 0 ? nullptr : std::exchange(blocks_[--count_], nullptr);
  }
  // False when the pool is full: the caller frees the block.
  bool Give(Block* block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == Capacity) return false;
    blocks_[count_++] = block;
    return true;
  }

 private:
  std::mutex mutex_;
  std::array<Block*, Capacity> blocks_{};
  std::size_t count_ = 0;
};

}  // namespace brevox::detail
