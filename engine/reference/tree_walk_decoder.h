// The straightforward block decoder: walks the model's tree one bit at a
// time through the bounded BitReader and copies matches with memmove. Tests
// and the block decoder fuzz target compare the table-driven BlockDecoder
// with it.
#pragma once

#include <array>
#include <cstdint>

#include "engine/block_decoder.h"
#include "engine/format_constants.h"
#include "engine/history_window.h"
#include "engine/symbol_model.h"

namespace brevox::detail {

// One block, bit by bit: packed bytes at buffer[1..packed_length], bits
// past them read as zeros and end the block as truncated after the token
// that needed them. Lengths must be in range. Then what every encoder
// leaves: no match before the file in its first block, the last token
// ending at the raw length, the stream ending in the packed length's last
// byte with the rest of it zero.
DecodeStatus TreeWalkDecode(const std::uint8_t* buffer, int n, std::uint32_t packed_length, bool first_block,
                            SymbolModel& model, HistoryWindow& window);

class TreeWalkDecoder {
 public:
  void Reset() {
    model_.ResetModel();
    window_.Clear();
  }

  HistoryWindow& Window() { return window_; }
  SymbolModel& Model() { return model_; }
  std::uint8_t* PackedBytes() { return buffer_.data() + 1; }

  DecodeStatus DecodeBlock(int n, std::uint32_t packed_length, bool first_block) {
    if (n < 1 || n > kBlockSize) return DecodeStatus::kBadRawLength;
    if (packed_length < 1 || packed_length > kMaxPackedLength) return DecodeStatus::kBadPackedLength;
    return TreeWalkDecode(buffer_.data(), n, packed_length, first_block, model_, window_);
  }

 private:
  SymbolModel model_;
  HistoryWindow window_;
  std::array<std::uint8_t, kBlockBufferSize> buffer_{};
};

}  // namespace brevox::detail
