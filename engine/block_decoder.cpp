#include "block_decoder.h"

#include <cstring>

namespace brevox {
namespace {

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// Copies `length` bytes from `distance` bytes back, 16 at a time. Correct
// when length <= distance, as in every stream the encoder writes: the bytes
// a chunk reads were final before the copy began. Bytes past the length
// (up to 15) receive whatever the chunk held. A damaged stream may ask for
// length > distance; that copy is a plain block move of the bytes as they
// were, like the bit-by-bit decoder's.
void CopyMatch(std::uint8_t* out, int distance, int length) {
  const std::uint8_t* from = out - distance;
  if (length > distance) {
    std::memmove(out, from, static_cast<std::size_t>(length));
    return;
  }
  for (int i = 0; i < length; i += 16) {
    std::uint8_t chunk[16];
    std::memcpy(chunk, from + i, sizeof chunk);
    std::memcpy(out + i, chunk, sizeof chunk);
  }
}

}  // namespace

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
  const std::uint8_t* const packed = buffer_.data();
  // Bit b of the stream is bit b % 8 of byte 1 + b / 8; `bit` counts from
  // the start of the buffer, so the stream starts at 8. Reading any bit at
  // or past `end_bit` means reading past the packed bytes.
  std::uint64_t bit = 8;
  const std::uint64_t end_bit = 8 * (std::uint64_t{packed_length} + 1);

  std::uint8_t* out = window_.CurrentBlock();
  std::uint8_t* const out_end = out + n;
  while (out < out_end) {
    if (!table_valid_ || model_.Generation() != table_generation_) {
      table_.Build(model_);
      table_generation_ = model_.Generation();
      table_valid_ = true;
    }
    // bit <= end_bit here, so this reads at most byte packed_length + 8.
    std::uint64_t bits = Load64(packed + (bit >> 3)) >> (bit & 7);  // 57 bits or more
    const DecodeTable::Entry& entry = table_.Lookup(bits);
    int symbol = entry.value;
    int consumed = entry.length;
    if (entry.subtree) {
      // Codes are at most 28 bits long, well within the bits at hand.
      int node = symbol;
      while (!SymbolModel::IsLeaf(node)) {
        node = model_.Child(node, static_cast<unsigned>(bits >> consumed) & 1u);
        ++consumed;
      }
      symbol = model_.LeafSymbol(node);
    }
    bits >>= consumed;
    model_.UpdateModel(symbol);

    if (symbol < kFirstNearShort) {
      *out++ = static_cast<std::uint8_t>(symbol);
    } else {
      // The fields follow the code: an 8-bit length for the long symbols,
      // then the distance, least significant bit first. At most 21 bits.
      int length;
      int distance;
      if (symbol >= kFirstFarShort) {
        if (symbol == kFarLong) {
          length = static_cast<int>(bits & 0xFF) + kMinLongMatch;
          bits >>= kLongLengthBits;
          consumed += kLongLengthBits;
        } else {
          length = symbol - kFirstFarShort + kMinMatch;
        }
        distance = static_cast<int>(bits & ((1u << kFarDistanceBits) - 1)) + kFarDistance;
        consumed += kFarDistanceBits;
      } else {
        if (symbol == kNearLong) {
          length = static_cast<int>(bits & 0xFF) + kMinLongMatch;
          bits >>= kLongLengthBits;
          consumed += kLongLengthBits;
        } else {
          length = symbol - kFirstNearShort + kMinMatch;
        }
        distance = static_cast<int>(bits & ((1u << kNearDistanceBits) - 1));
        consumed += kNearDistanceBits;
      }
      CopyMatch(out, distance, length);
      out += length;
    }
    bit += static_cast<std::uint64_t>(consumed);
    if (bit > end_bit) return DecodeStatus::kTruncatedStream;
  }
  return DecodeStatus::kOk;
}

}  // namespace brevox
