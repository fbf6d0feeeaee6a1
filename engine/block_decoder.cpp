#include "block_decoder.h"

#include <array>
#include <cstring>

namespace brevox {
namespace {

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// How the fields after a match symbol read: an 8-bit length for the two
// long symbols, then the distance, least significant bit first. A table
// instead of tests on the symbol: which family comes next is anyone's
// guess, and a mispredicted branch costs more than the lookup.
struct MatchFields {
  std::uint16_t length_base;
  std::uint8_t length_bits;
  std::uint8_t distance_bits;
  std::uint16_t distance_base;
};

constexpr auto kMatchFields = [] {
  std::array<MatchFields, kSymbolCount - kFirstNearShort> fields{};
  for (int symbol = kFirstNearShort; symbol < kSymbolCount; ++symbol) {
    const bool far = symbol >= kFirstFarShort;
    const bool long_match = symbol == kNearLong || symbol == kFarLong;
    const int first = far ? kFirstFarShort : kFirstNearShort;
    fields[static_cast<std::size_t>(symbol - kFirstNearShort)] = {
        static_cast<std::uint16_t>(long_match ? kMinLongMatch : symbol - first + kMinMatch),
        static_cast<std::uint8_t>(long_match ? kLongLengthBits : 0),
        static_cast<std::uint8_t>(far ? kFarDistanceBits : kNearDistanceBits),
        static_cast<std::uint16_t>(far ? kFarDistance : 0)};
  }
  return fields;
}();

std::uint32_t LowBits(std::uint64_t bits, unsigned count) {
  return static_cast<std::uint32_t>(bits) & ((1u << count) - 1);
}

// Bits come in through a 64-bit buffer, least significant first. After a
// refill it holds 56 to 63 bits: enough for the longest code (28 bits) and
// the widest fields (21 bits) of one token. The stream has used
// 8 * (next - start) - available bits; more than 8 * packed_length means it
// ran past its packed bytes. The decoder checks that after every token, so
// `next` never gets more than 15 bytes past the packed bytes, and each
// refill reads 8 bytes from there: inside the buffer's padding.
class BitInput {
 public:
  BitInput(const std::uint8_t* bytes, std::uint32_t length)
      : start_(bytes), next_(bytes), limit_bits_(8 * std::uint64_t{length}) {}

  void Refill() {
    bits_ |= Load64(next_) << available_;
    next_ += (63 - available_) >> 3;
    available_ |= 56;
  }
  std::uint64_t Bits() const { return bits_; }
  unsigned Available() const { return available_; }
  void Consume(unsigned count) {
    bits_ >>= count;
    available_ -= count;
  }
  bool Overrun() const { return UsedBits() > limit_bits_; }
  // How many of the bits at hand lie past the packed bytes (0 for all but
  // the last few refills of a block); expects !Overrun().
  unsigned AvailableBeyondEnd() const {
    const std::uint64_t left = limit_bits_ - UsedBits();
    return left >= available_ ? 0 : available_ - static_cast<unsigned>(left);
  }

 private:
  std::uint64_t UsedBits() const { return 8 * static_cast<std::uint64_t>(next_ - start_) - available_; }

  const std::uint8_t* const start_;
  const std::uint8_t* next_;
  const std::uint64_t limit_bits_;
  std::uint64_t bits_ = 0;
  unsigned available_ = 0;
};

// Copies `length` bytes from `distance` bytes back in 16-byte chunks; needs
// length <= distance (checked by the caller), as in every stream the encoder
// writes: every byte of the match comes from before the copy began. Most
// matches are short, so two chunks go unconditionally and only longer ones
// loop. Bytes past the length (up to 29 for a short match, 15 for a longer
// one) receive whatever the chunks held; see kMaxDecodeOvershoot.
void Copy16(std::uint8_t* to, const std::uint8_t* from) {
  std::uint8_t chunk[16];
  std::memcpy(chunk, from, sizeof chunk);
  std::memcpy(to, chunk, sizeof chunk);
}

void CopyMatch(std::uint8_t* out, int distance, int length) {
  const std::uint8_t* from = out - distance;
  Copy16(out, from);
  Copy16(out + 16, from + 16);
  for (int i = 32; i < length; i += 16) Copy16(out + i, from + i);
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

void BlockDecoder::SyncTable() {
  if (model_.Generation() != table_generation_) {
    table_.Build(model_);
    table_generation_ = model_.Generation();
  }
}

DecodeStatus BlockDecoder::DecodeBlock(int n, std::uint32_t packed_length) {
  if (n < 1 || n > kBlockSize) return DecodeStatus::kBadRawLength;
  if (packed_length < 1 || packed_length > kMaxPackedLength) {
    return DecodeStatus::kBadPackedLength;
  }
  BitInput in(PackedBytes(), packed_length);

  // The table follows the model's tree. The model says how many updates
  // leave the tree alone; until then the decoder counts symbols in a
  // register (a counter in memory, bumped after every frequency store,
  // would chain every symbol to the one before) and hands the count over
  // before the update that rebuilds, and when the block ends.
  SyncTable();
  std::uint32_t quiet = model_.UpdatesBeforeRebuild();
  std::uint32_t quiet_at_sync = quiet;
  auto count = [&](int symbol) {
    if (quiet != 0) {
      --quiet;
      model_.CountSymbol(symbol);
      return;
    }
    model_.AddCodedCount(quiet_at_sync);
    model_.UpdateModel(symbol);
    SyncTable();
    quiet = quiet_at_sync = model_.UpdatesBeforeRebuild();
  };

  std::uint8_t* out = window_.CurrentBlock();
  std::uint8_t* const out_end = out + n;
  DecodeStatus status = DecodeStatus::kOk;
  while (out < out_end) {
    in.Refill();
    DecodeTable::Entry entry = table_.Lookup(in.Bits());
    // Literals come in runs. A code found whole in the table is at most
    // kBits long, so one refill serves several of them. The run goes on
    // while the next code is such a literal and the bits at hand hold it
    // without going below `floor`, where the stream would pass its packed
    // bytes; a literal that would is left to the checked path below.
    const unsigned floor = in.AvailableBeyondEnd();
    if (entry.kind == DecodeTable::Kind::kLiteral && entry.length + floor <= in.Available()) {
      do {
        in.Consume(entry.length);
        count(entry.value);
        *out++ = static_cast<std::uint8_t>(entry.value);
        if (out == out_end) break;
        entry = table_.Lookup(in.Bits());
      } while (entry.kind == DecodeTable::Kind::kLiteral && entry.length + floor <= in.Available());
      continue;
    }

    int symbol = entry.value;
    in.Consume(entry.length);
    if (entry.kind == DecodeTable::Kind::kSubtree) {
      // Codes are at most 28 bits long, well within the bits at hand.
      int node = symbol;
      while (!SymbolModel::IsLeaf(node)) {
        node = model_.Child(node, static_cast<unsigned>(in.Bits()) & 1u);
        in.Consume(1);
      }
      symbol = model_.LeafSymbol(node);
    }
    count(symbol);
    if (symbol < kFirstNearShort) {
      *out++ = static_cast<std::uint8_t>(symbol);
      if (in.Overrun()) {
        status = DecodeStatus::kTruncatedStream;
        break;
      }
    } else {
      const MatchFields& fields = kMatchFields[static_cast<std::size_t>(symbol - kFirstNearShort)];
      const int length = fields.length_base + static_cast<int>(LowBits(in.Bits(), fields.length_bits));
      in.Consume(fields.length_bits);
      const int distance = fields.distance_base + static_cast<int>(LowBits(in.Bits(), fields.distance_bits));
      in.Consume(fields.distance_bits);
      if (in.Overrun()) {
        status = DecodeStatus::kTruncatedStream;
        break;
      }
      if (length > distance) {
        status = DecodeStatus::kBadMatch;
        break;
      }
      CopyMatch(out, distance, length);
      out += length;
    }
  }
  model_.AddCodedCount(quiet_at_sync - quiet);
  return status;
}

}  // namespace brevox
