// The hash of a whole original that the content check record carries:
// XXH64 with seed 0, fed the original's bytes in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brevox::detail {

class ContentHash {
 public:
  ContentHash();
  ~ContentHash();
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  // Starts again, for the next original.
  void Reset();
  void Update(const void* data, std::size_t count);
  std::uint64_t Digest() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace brevox::detail
