// Writes the .bvx layout from a byte stream: header fields, check value of
// the first block, then one record per 8703-byte block.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "container/byte_stream.h"
#include "container/container_format.h"
#include "engine/compression_level.h"

namespace brevox::detail {

struct StreamTotals {
  std::uint64_t bytes_in = 0;   // raw bytes read
  std::uint64_t bytes_out = 0;  // packed bytes written, without headers
};

// Called after each block with the running totals.
using BlockProgress = std::function<void(const StreamTotals&)>;

// Whether the file ends with the content check record (the hash of the whole
// original), or holds exactly the header and blocks, as older writers did.
enum class ContentCheck { kNone, kAppend };

// Compresses `source` to its end into `sink`. Blocks are scrambled with `key`
// when bit 0 of header.flags is set (the key must then be usable). Reading
// stops early once more than header.original_size bytes were seen, so a file
// that grows while it is read costs no more than one extra block; the caller
// compares bytes_in with the size it stored (the content check is written
// only when they agree).
//
// `level` is a compression level of engine/compression_level.h (1..9;
// kDefaultLevel writes what every earlier version wrote). With threads > 1,
// an original of kThreadedMinimum bytes or more and a level of the
// reference choice (4..8), up to that many threads search the blocks for
// matches ahead of the coding (runs of consecutive blocks each, every
// thread with its own window); the output is byte for byte the same as with
// one thread, and the memory used does not grow with the size of the input.
// Other levels run on the calling thread.
StreamTotals WriteBvx(ByteSource& source, ByteSink& sink, const ContainerHeader& header, std::string_view key,
                      ContentCheck check, const BlockProgress& progress = {}, unsigned threads = 1,
                      int level = kDefaultLevel);

inline constexpr std::uint64_t kThreadedMinimum = 1u << 20;

}  // namespace brevox::detail
