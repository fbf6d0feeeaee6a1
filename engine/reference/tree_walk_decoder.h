// The straightforward block decoder: walks the model's tree one bit at a
// time through the bounded BitReader and copies matches with memmove. Tests
// and the block decoder fuzz target compare the table-driven BlockDecoder
// with it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/reference/bit_reader.h"
#include "engine/block_decoder.h"
#include "engine/format_constants.h"
#include "engine/history_window.h"
#include "engine/symbol_model.h"

namespace brevox {

// One block, bit by bit: packed bytes at buffer[1..packed_length], bits
// past them read as zeros and end the block as truncated after the token
// that needed them. Lengths must be in range. Then what every encoder
// leaves: no match before the file in its first block, the last token
// ending at the raw length, the stream ending in the packed length's last
// byte with the rest of it zero.
inline DecodeStatus TreeWalkDecode(const std::uint8_t* buffer, int n, std::uint32_t packed_length,
                                   bool first_block, SymbolModel& model, HistoryWindow& window) {
  BitReader in(buffer, packed_length);
  int pos = kBlockStart;
  while (pos < kBlockStart + n) {
    int node = SymbolModel::kRootNode;
    while (!SymbolModel::IsLeaf(node)) node = model.Child(node, in.GetBit());
    const int symbol = model.LeafSymbol(node);
    model.UpdateModel(symbol);
    if (symbol < kFirstNearShort) {
      window[pos++] = static_cast<std::uint8_t>(symbol);
    } else {
      const bool far = symbol >= kFirstFarShort;
      const bool long_match = symbol == kNearLong || symbol == kFarLong;
      const int length = long_match ? static_cast<int>(in.GetBits(8)) + kMinLongMatch
                                    : symbol - (far ? kFirstFarShort : kFirstNearShort) + kMinMatch;
      const unsigned low = in.GetBits(8);
      const unsigned high = in.GetBits(far ? kFarDistanceBits - 8 : kNearDistanceBits - 8);
      const int distance = static_cast<int>(low + 256 * high) + (far ? kFarDistance : 0);
      if (in.Overrun()) return DecodeStatus::kTruncatedStream;
      if (length > distance) return DecodeStatus::kBadMatch;
      if (first_block && pos - distance < kBlockStart) return DecodeStatus::kMatchBeforeFile;
      std::memmove(&window[pos], &window[pos - distance], static_cast<std::size_t>(length));
      pos += length;
    }
    if (in.Overrun()) return DecodeStatus::kTruncatedStream;
  }
  if (pos != kBlockStart + n) return DecodeStatus::kOvershoot;
  // The writer's packed length is the index of the byte its last bit went
  // into, and the rest of that byte is zero.
  if (in.ByteIndex() != packed_length || (buffer[packed_length] >> in.BitOffset()) != 0) {
    return DecodeStatus::kUnusedPackedBits;
  }
  return DecodeStatus::kOk;
}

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

}  // namespace brevox
