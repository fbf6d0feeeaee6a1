// Rebuilds one block's bytes in the decoder's history window from a packed
// bit stream, keeping the model in step with the encoder.
//
// Tokens are read through a lookup table (DecodeTable) rebuilt whenever the
// model rebuilds its tree. Most blocks are decoded on one path for literals
// and matches alike, written 16 bytes at a time; blocks that are nearly all
// literals (data that does not compress) run literal after literal.
//
// The decoder trusts nothing: a stream that runs past its packed bytes, a
// raw or packed length out of range, or a match reaching before the window
// ends the block with an error status instead of touching memory outside
// the window or the block buffer. It also checks what every encoder leaves:
// the last token ends exactly at the raw length, the stream fills its
// packed length to the last byte and leaves the rest of that byte zero, and
// no match in a file's first block reaches before the file. The hot loop has no per-byte checks: the
// block buffer has padding behind its largest packed length, so reading
// ahead never leaves it, and the bit position is checked once per token.
// Every distance is at most 8703 and every position at least 8704, so no
// copy reaches before position 1; no block plus its last match (and the
// 16-byte copy granularity) reaches the end of the window.
#pragma once

#include <array>
#include <cstdint>

#include "engine/decode_table.h"
#include "engine/format_constants.h"
#include "engine/history_window.h"
#include "engine/symbol_model.h"
#include "engine/zeroed_tables.h"

namespace brevox::detail {

enum class DecodeStatus {
  kOk,
  // Hard damage: decoding stopped at the token that shows it.
  kBadRawLength,     // raw length 0 or above 8703
  kBadPackedLength,  // packed length 0 or beyond the block buffer
  kTruncatedStream,  // the stream needs bits beyond its packed length
  kBadMatch,         // a match longer than its distance: it would copy bytes
                     // it writes itself, which no encoder produces
  kMatchBeforeFile,  // in a file's first block, a match reaching before it
  // Soft damage: the whole block was decoded, but its stream is not one an
  // encoder writes, so something in it is likely wrong.
  kOvershoot,         // the last match runs past the block's raw length
  kUnusedPackedBits,  // the stream ends before its packed length's last
                      // byte, or leaves bits set in that byte
};

// True for damage found only once the whole block was decoded: the window
// holds all its bytes, as a decoder without these checks leaves them.
constexpr bool IsSoftDamage(DecodeStatus status) {
  return status == DecodeStatus::kOvershoot || status == DecodeStatus::kUnusedPackedBits;
}

// A decoded block may leave bytes changed past its end: a last match runs up
// to 275 bytes beyond the raw length, and tokens are written in 16-byte
// steps (at least two of them, so a literal or a short match may write up to
// 31 bytes from its start: still within this bound).
inline constexpr int kMaxDecodeOvershoot = kMaxMatch - 1 + 15;

const char* DecodeStatusText(DecodeStatus status);

// Whether a block goes literal run by literal run (else token by token):
// blocks packed to 6 bits per byte or more are nearly all literals (text
// packs to about 3, data that does not compress to 8 or more). There a run
// of literals is decoded more cheaply one by one, with a test on each for
// the next kind, than on the path that serves any token: the test rarely
// fails in such blocks. Both paths give the same result.
constexpr bool TakesLiteralRuns(int n, std::uint32_t packed_length) {
  return 8 * std::uint64_t{packed_length} >= 6 * static_cast<std::uint64_t>(n);
}

class BlockDecoder {
 public:
  BlockDecoder() = default;
  BlockDecoder(const BlockDecoder& other);
  BlockDecoder& operator=(const BlockDecoder&) = delete;

  // Start of a file: fresh model, zero-filled window. Only the bytes that
  // decoding reaches are cleared (a small file reaches few): bytes written
  // into Window() beyond them are the caller's to clear.
  void Reset();

  HistoryWindow& Window() { return tables_->window; }
  const HistoryWindow& Window() const { return tables_->window; }
  SymbolModel& Model() { return model_; }

  // Buffer indexes 1..packed length receive the packed bytes before decoding.
  std::uint8_t* Buffer() { return tables_->buffer.data(); }
  std::uint8_t* PackedBytes() { return tables_->buffer.data() + 1; }

  // Decodes n bytes to window positions 8704..8703+n; `first_block` is true
  // for the first block of a file. The last match and its copy may change up
  // to kMaxDecodeOvershoot bytes past them; those window bytes are left as
  // they fall. Window positions 1..8703+n come out exactly as a bit-by-bit
  // decode leaves them.
  [[nodiscard]] DecodeStatus DecodeBlock(int n, std::uint32_t packed_length, bool first_block);

 private:
  // Bytes behind the largest packed length that the decoder's 8-byte reads
  // may touch. Their contents never matter: a token that needs them has run
  // past the packed length and ends the block as truncated.
  static constexpr std::size_t kReadPadding = 32;

  // The table for the model's tree: this decoder's, rebuilt if the tree
  // changed since; or, while the model rebuilds the tree after fewer
  // symbols than a build of the table costs (the first 129 symbols of a
  // file, rebuilt after 17, 16, 32 and 64 symbols; then after 128, 256,
  // ...), a fixed one that walks the tree instead.
  const DecodeTable* SyncTable();
  static constexpr std::uint32_t kTableThreshold = 256;

  SymbolModel model_{SymbolModel::Codes::kSkip};
  std::size_t window_written_ = 0;      // window bytes from here on are zero
  std::uint32_t table_generation_ = 0;  // the model starts at 1 or more
  struct Tables {
    HistoryWindow window;
    DecodeTable table;
    std::array<std::uint8_t, kBlockBufferSize + kReadPadding> buffer;
  };
  ZeroedTables<Tables> tables_ = AllocateZeroedTables<Tables>();
};

}  // namespace brevox::detail
