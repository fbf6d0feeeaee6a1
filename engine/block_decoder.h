// Rebuilds one block's bytes in the decoder's history window from a packed
// bit stream, keeping the model in step with the encoder.
//
// The decoder trusts nothing: a stream that runs past its packed bytes, a
// raw or packed length out of range, or a match reaching before the window
// ends the block with an error status instead of touching memory outside
// the window or the block buffer.
#pragma once

#include <array>
#include <cstdint>

#include "format_constants.h"
#include "history_window.h"
#include "symbol_model.h"

namespace brevox {

enum class DecodeStatus {
  kOk,
  kBadRawLength,     // raw length 0 or above 8703
  kBadPackedLength,  // packed length 0 or beyond the block buffer
  kTruncatedStream,  // the stream needs bits beyond its packed length
};

const char* DecodeStatusText(DecodeStatus status);

class BlockDecoder {
 public:
  // Start of a file: fresh model, zero-filled window.
  void Reset();

  HistoryWindow& Window() { return window_; }
  const HistoryWindow& Window() const { return window_; }
  SymbolModel& Model() { return model_; }

  // Buffer indexes 1..packed length receive the packed bytes before decoding.
  std::uint8_t* Buffer() { return buffer_.data(); }
  std::uint8_t* PackedBytes() { return buffer_.data() + 1; }

  // Decodes n bytes to window positions 8704..8703+n. The last match may run
  // up to 275 bytes past them; those window bytes are left as they fall.
  [[nodiscard]] DecodeStatus DecodeBlock(int n, std::uint32_t packed_length);

 private:
  SymbolModel model_;
  HistoryWindow window_;
  std::array<std::uint8_t, kBlockBufferSize> buffer_{};
};

}  // namespace brevox
