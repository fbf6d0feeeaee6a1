#include "container/content_hash.h"

// The library's implementation is compiled in here, so that neither the
// programs nor users of libbrevox.a need to link it.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace brevox::detail {

struct ContentHash::State {
  XXH64_state_t xxh;
};

ContentHash::ContentHash() : state_(std::make_unique<State>()) { XXH64_reset(&state_->xxh, 0); }

ContentHash::~ContentHash() = default;

void ContentHash::Reset() { XXH64_reset(&state_->xxh, 0); }

void ContentHash::Update(const void* data, std::size_t count) { XXH64_update(&state_->xxh, data, count); }

std::uint64_t ContentHash::Digest() const { return XXH64_digest(&state_->xxh); }

}  // namespace brevox::detail
