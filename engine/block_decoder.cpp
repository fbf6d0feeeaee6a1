#include "block_decoder.h"

#include <cstring>

#include "bit_reader.h"

namespace brevox {

const char* DecodeStatusText(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kOk: return "ok";
    case DecodeStatus::kBadRawLength: return "block length out of range";
    case DecodeStatus::kBadPackedLength: return "packed block length out of range";
    case DecodeStatus::kTruncatedStream: return "compressed block is damaged";
  }
  return "unknown decoder status";
}

void BlockDecoder::Reset() {
  model_.ResetModel();
  window_.Clear();
}

DecodeStatus BlockDecoder::DecodeBlock(int n, std::uint32_t packed_length) {
  if (n < 1 || n > kBlockSize) return DecodeStatus::kBadRawLength;
  if (packed_length < 1 || packed_length > kMaxPackedLength) {
    return DecodeStatus::kBadPackedLength;
  }
  BitReader in(buffer_.data(), packed_length);

  const int end = kBlockStart + n;
  int pos = kBlockStart;
  while (pos < end) {
    int node = SymbolModel::kRootNode;
    while (!SymbolModel::IsLeaf(node)) node = model_.Child(node, in.GetBit());
    const int symbol = model_.LeafSymbol(node);

    if (symbol < kFirstNearShort) {
      window_[pos] = static_cast<std::uint8_t>(symbol);
      model_.UpdateModel(symbol);
      ++pos;
    } else {
      model_.UpdateModel(symbol);
      int length;
      int distance;
      if (symbol == kFarLong || symbol >= kFirstFarShort) {
        length = symbol == kFarLong ? static_cast<int>(in.GetBits(8)) + kMinLongMatch
                                    : symbol - (kFirstFarShort - kMinMatch);
        const unsigned low = in.GetBits(8);
        const unsigned high = in.GetBits(kFarDistanceBits - 8);
        distance = static_cast<int>(low + 256 * high) + kFarDistance;
      } else {
        length = symbol == kNearLong ? static_cast<int>(in.GetBits(8)) + kMinLongMatch
                                     : symbol - (kFirstNearShort - kMinMatch);
        const unsigned low = in.GetBits(8);
        const unsigned high = in.GetBits(kNearDistanceBits - 8);
        distance = static_cast<int>(low + 256 * high);
      }
      // pos >= 8704 and distance <= 8703, so the source never reaches before
      // position 1, and pos + length stays below 8704 + 8703 + 276. A damaged
      // stream may name a distance shorter than the length; the copy is then
      // a plain block move of the bytes as they were.
      std::memmove(&window_[pos], &window_[pos - distance], static_cast<std::size_t>(length));
      pos += length;
    }
    if (in.Overrun()) return DecodeStatus::kTruncatedStream;
  }
  return DecodeStatus::kOk;
}

}  // namespace brevox
