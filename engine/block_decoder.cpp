#include "block_decoder.h"

#include <cstring>

namespace brevox {
namespace {

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// Copies `length` bytes from `distance` bytes back, 16 at a time; needs
// length <= distance (checked by the caller), as in every stream the encoder
// writes: the bytes a chunk reads were final before the copy began. Bytes
// past the length (up to 15) receive whatever the chunk held.
void CopyMatch(std::uint8_t* out, int distance, int length) {
  const std::uint8_t* from = out - distance;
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
    case DecodeStatus::kBadMatch: return "compressed block is damaged (a match overlaps itself)";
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
  // Bits come in through a 64-bit buffer, least significant first. After a
  // refill it holds 56 to 63 bits: enough for the longest code (28 bits)
  // and the widest fields (21 bits) of one token, or for two codes. The
  // stream has used 8 * (next - start) - available bits; using more than
  // 8 * packed_length means it ran past its packed bytes. That is checked
  // after every token, so `next` never gets more than 15 bytes past the
  // packed bytes, and each refill reads 8 bytes from there: inside the
  // buffer's padding.
  const std::uint8_t* const start = buffer_.data() + 1;
  const std::uint8_t* next = start;
  const std::uint64_t limit_bits = 8 * std::uint64_t{packed_length};
  std::uint64_t bits = 0;
  unsigned available = 0;
  auto overrun = [&] { return 8 * static_cast<std::uint64_t>(next - start) - available > limit_bits; };

  // The table follows the model's tree; the model says how many updates
  // leave the tree alone, so the table is checked only after the one that
  // does not. Until then the decoder counts symbols itself (a counter in
  // memory, bumped after every frequency store, would be a store-to-load
  // chain through the whole loop) and hands the count over before that
  // update and when the block ends.
  std::uint32_t quiet_updates = 0;
  std::uint32_t quiet_at_sync = 0;
  auto record_count = [&] {
    model_.AddCodedCount(quiet_at_sync - quiet_updates);
    quiet_at_sync = quiet_updates;
  };
  auto sync_table = [&] {
    if (model_.Generation() != table_generation_) {
      table_.Build(model_);
      table_generation_ = model_.Generation();
    }
    quiet_updates = quiet_at_sync = model_.UpdatesBeforeRebuild();
  };
  auto update_model = [&](int symbol) {
    if (quiet_updates != 0) {
      --quiet_updates;
      model_.CountSymbol(symbol);
    } else {
      record_count();
      model_.UpdateModel(symbol);
      sync_table();
    }
  };
  auto decode_symbol = [&]() -> int {
    const DecodeTable::Entry& entry = table_.Lookup(bits);
    int symbol = entry.value;
    unsigned consumed = entry.length;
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
    available -= consumed;
    return symbol;
  };
  sync_table();

  std::uint8_t* out = window_.CurrentBlock();
  std::uint8_t* const out_end = out + n;
  const DecodeStatus status = [&] {
    while (out < out_end) {
      bits |= Load64(next) << available;
      next += (63 - available) >> 3;
      available |= 56;

      const int symbol = decode_symbol();
      update_model(symbol);
      if (symbol < kFirstNearShort) {
        *out++ = static_cast<std::uint8_t>(symbol);
        // Runs of literals are common: a second code fits in the bits left.
        if (out == out_end || overrun()) break;
        const DecodeTable::Entry& peek = table_.Lookup(bits);
        if (peek.value >= kFirstNearShort || peek.subtree) continue;
        const int second = decode_symbol();
        update_model(second);
        *out++ = static_cast<std::uint8_t>(second);
      } else {
        // The fields follow the code: an 8-bit length for the long symbols,
        // then the distance, least significant bit first. At most 21 bits.
        int length;
        unsigned field_bits;
        if (symbol == kNearLong || symbol == kFarLong) {
          length = static_cast<int>(bits & 0xFF) + kMinLongMatch;
          bits >>= kLongLengthBits;
          field_bits = kLongLengthBits;
        } else {
          length = symbol - (symbol >= kFirstFarShort ? kFirstFarShort : kFirstNearShort) + kMinMatch;
          field_bits = 0;
        }
        int distance;
        if (symbol >= kFirstFarShort) {
          distance = static_cast<int>(bits & ((1u << kFarDistanceBits) - 1)) + kFarDistance;
          bits >>= kFarDistanceBits;
          field_bits += kFarDistanceBits;
        } else {
          distance = static_cast<int>(bits & ((1u << kNearDistanceBits) - 1));
          bits >>= kNearDistanceBits;
          field_bits += kNearDistanceBits;
        }
        available -= field_bits;
        if (overrun()) return DecodeStatus::kTruncatedStream;
        if (length > distance) return DecodeStatus::kBadMatch;
        CopyMatch(out, distance, length);
        out += length;
      }
      if (overrun()) return DecodeStatus::kTruncatedStream;
    }
    return overrun() ? DecodeStatus::kTruncatedStream : DecodeStatus::kOk;
  }();
  record_count();
  return status;
}

}  // namespace brevox
