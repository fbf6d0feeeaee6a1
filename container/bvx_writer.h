// Writes the .bvx layout from a byte stream: header fields, check value of
// the first block, then one record per 8703-byte block.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "container/byte_stream.h"
#include "container/container_format.h"
#include "engine/block_encoder.h"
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

// An encoder kept from one file to the next (a reused library context).
// After a file of one block that ended normally, the next one clears only
// the bytes that file touched, not the whole window.
class EncoderCache {
 public:
  // The encoder, reset for a new file at `level`.
  BlockEncoder& Start(int level);
  // The file just written ended normally after `bytes_in` bytes.
  void Completed(std::uint64_t bytes_in) { one_block_ = bytes_in <= kBlockSize ? static_cast<int>(bytes_in) : 0; }

 private:
  std::unique_ptr<BlockEncoder> encoder_;
  int one_block_ = 0;  // bytes of the last file when it was one block that ended normally
};

// Everything WriteBvx takes besides the source, sink and header.
struct WriteSettings {
  std::string_view key;  // scrambles the blocks when header.flags says so
  ContentCheck check = ContentCheck::kAppend;
  BlockProgress progress;
  unsigned threads = 1;
  int level = kDefaultLevel;
  EncoderCache* encoders = nullptr;  // reused; a new encoder when null
  // The size is not known: header.original_size is not read (the caller
  // stores the size once the blocks are written, see SizeAtEndOutput), the
  // source is read to its end, and passing kLargestOriginal bytes raises
  // Error (BREVOX_E_TOO_LARGE) at once, naming `what`.
  bool size_unknown = false;
  std::string_view what = "the input";
};

StreamTotals WriteBvx(ByteSource& source, ByteSink& sink, const ContainerHeader& header, const WriteSettings& settings);

// The largest original the size field holds: 4 GiB - 1.
inline constexpr std::uint64_t kLargestOriginal = 0xFFFFFFFFu;
// "Cannot compress <what>: it passes 4294967295 bytes (4 GiB - 1), the most
// a .bvx file can hold", BREVOX_E_TOO_LARGE.
[[noreturn]] void ThrowPassesLargest(std::string_view what);

// Compresses an input given piece by piece (a push stream) on the calling
// thread; the output is byte for byte WriteBvx's for the same bytes,
// whatever the pieces. The header goes out when it is made.
class PushWriter {
 public:
  PushWriter(ByteSink& sink, const ContainerHeader& header, const WriteSettings& settings);
  ~PushWriter();
  PushWriter(const PushWriter&) = delete;
  PushWriter& operator=(const PushWriter&) = delete;

  // With a known size, more bytes than it raise Error (BREVOX_E_CHANGED).
  void Write(const std::uint8_t* data, std::size_t count);
  // The last block and the content check; returns the totals. With a known
  // size, fewer bytes than it raise Error (BREVOX_E_CHANGED).
  StreamTotals Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace brevox::detail
