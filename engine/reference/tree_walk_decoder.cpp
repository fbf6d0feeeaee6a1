#include "engine/reference/tree_walk_decoder.h"

#include <cstring>

#include "engine/reference/bit_reader.h"

namespace brevox::detail {

DecodeStatus TreeWalkDecode(const std::uint8_t* buffer, int n, std::uint32_t packed_length, bool first_block,
                            SymbolModel& model, HistoryWindow& window) {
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

}  // namespace brevox::detail
