#include "engine/block_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace brevox::detail {
namespace {

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// Literals are written like matches, copied from a row that starts with the
// byte (the 16 bytes after it, zeros and the next row's byte, fall past the
// literal). Row 256 is there for the second chunk of byte 255.
constexpr auto kLiteralRows = [] {
  std::array<std::uint8_t, 16 * 257> rows{};
  for (int b = 0; b < 257; ++b) rows[static_cast<std::size_t>(16 * b)] = static_cast<std::uint8_t>(b);
  return rows;
}();

// Bits come in through a 64-bit buffer, least significant first. After a
// refill it holds 56 to 63 bits: enough for the longest code (28 bits) and
// the widest fields (21 bits) of one token. `budget_` counts the bits left
// before the stream runs past its packed bytes. Every refill follows a check
// that the budget holds (after a token, or up front for a run of literals),
// or is the one refill after a long code, which reads from where the
// refill before it left off; so each read starts at most 7 bytes and ends
// at most 15 bytes past the packed bytes, inside the buffer's padding.
class BitInput {
 public:
  BitInput(const std::uint8_t* bytes, std::uint32_t length) : next_(bytes), budget_(8 * std::int64_t{length}) {}

  void Refill() {
    bits_ |= Load64(next_) << available_;
    next_ += (63 - available_) >> 3;
    available_ |= 56;
  }
  std::uint64_t Bits() const { return bits_; }
  void Consume(unsigned count) {
    bits_ >>= count;
    available_ -= count;
    budget_ -= count;
  }
  bool Overrun() const { return budget_ < 0; }
  // Bits not consumed yet of the packed bytes.
  std::int64_t Budget() const { return budget_; }
  unsigned Available() const { return available_; }
  // How many of the bits at hand lie past the packed bytes (0 for all but
  // the last few refills of a block); expects !Overrun().
  unsigned AvailableBeyondEnd() const {
    return budget_ >= available_ ? 0 : available_ - static_cast<unsigned>(budget_);
  }

 private:
  const std::uint8_t* next_;
  std::int64_t budget_;
  std::uint64_t bits_ = 0;
  unsigned available_ = 0;
};

// Tokens are written in 16-byte chunks: two unconditionally, since most
// are short, then more for longer matches. A match needs length <= distance
// (checked by the caller), as in every stream the encoder writes: every
// byte it copies was there before the copy began. Bytes past the token (up
// to 31 for a literal or a short match, 15 for a longer one) receive
// whatever the chunks held; see kMaxDecodeOvershoot.
void Copy16(std::uint8_t* to, const std::uint8_t* from) {
  std::uint8_t chunk[16];
  std::memcpy(chunk, from, sizeof chunk);
  std::memcpy(to, chunk, sizeof chunk);
}

// Where a token's bytes come from: a literal's row, or `distance` bytes
// back. Selected, not branched on: literals and matches follow each other in
// no order a predictor could learn.
const std::uint8_t* TokenSource(const TokenEntry& entry, bool is_match, const std::uint8_t* out, int distance) {
  const std::uintptr_t match_mask = std::uintptr_t{0} - std::uintptr_t{is_match};
  const std::uintptr_t literal_row =
      reinterpret_cast<std::uintptr_t>(kLiteralRows.data()) + 16u * (entry.symbol & 0xFFu);
  const auto match_from = reinterpret_cast<std::uintptr_t>(out - distance);
  return reinterpret_cast<const std::uint8_t*>((literal_row & ~match_mask) | (match_from & match_mask));
}

}  // namespace

const char* DecodeStatusText(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kOk: return "ok";
    case DecodeStatus::kBadRawLength: return "block length out of range";
    case DecodeStatus::kBadPackedLength: return "packed block length out of range";
    case DecodeStatus::kTruncatedStream: return "compressed block is damaged";
    case DecodeStatus::kBadMatch: return "compressed block is damaged (a match overlaps itself)";
    case DecodeStatus::kMatchBeforeFile: return "compressed block is damaged (a match reaches before the file)";
    case DecodeStatus::kOvershoot: return "compressed block is damaged (its last match runs past its end)";
    case DecodeStatus::kUnusedPackedBits:
      return "compressed block is damaged (its stream does not end with its packed length)";
  }
  return "unknown decoder status";
}

BlockDecoder::BlockDecoder(const BlockDecoder& other)
    : model_(other.model_),
      window_written_(other.window_written_),
      table_generation_(other.table_generation_),
      tables_(CopyZeroedTables(*other.tables_)) {}

void BlockDecoder::Reset() {
  model_.ResetModel();
  std::memset(tables_->window.bytes.data(), 0, window_written_);
  window_written_ = 0;
}

const DecodeTable* BlockDecoder::SyncTable() {
  // Any tree: every entry walks it from the root. Read-only data, so a
  // small file touches no table pages of its own.
  static constexpr DecodeTable kWalkTable = DecodeTable::WalkFromRoot();
  if (model_.Threshold() < kTableThreshold) return &kWalkTable;
  if (model_.Generation() != table_generation_) {
    tables_->table.Build(model_);
    table_generation_ = model_.Generation();
  }
  return &tables_->table;
}

DecodeStatus BlockDecoder::DecodeBlock(int n, std::uint32_t packed_length, bool first_block) {
  if (n < 1 || n > kBlockSize) return DecodeStatus::kBadRawLength;
  if (packed_length < 1 || packed_length > kMaxPackedLength) {
    return DecodeStatus::kBadPackedLength;
  }
  BitInput in(PackedBytes(), packed_length);
  window_written_ = std::max(window_written_, static_cast<std::size_t>(kBlockStart + n + kMaxDecodeOvershoot));

  // The table follows the model's tree. The model says how many updates
  // leave the tree alone; until then the decoder counts symbols in a
  // register (a counter in memory, bumped after every frequency store,
  // would chain every symbol to the one before) and hands the count over
  // before the update that rebuilds, and when the block ends.
  const DecodeTable* table = SyncTable();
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
    table = SyncTable();
    quiet = quiet_at_sync = model_.UpdatesBeforeRebuild();
  };

  HistoryWindow& window = tables_->window;
  std::uint8_t* out = window.CurrentBlock();
  std::uint8_t* const out_end = out + n;
  // No match reaches below this: the file's start in its first block, the
  // window's start (never reached: distances stay within it) later.
  const std::uint8_t* const lowest_source = first_block ? out : window.bytes.data();
  DecodeStatus status = DecodeStatus::kOk;

  // Reads the token whose entry is at hand: counts its symbol and moves past
  // it, leaving the stream from its code on in `bits`; false if it runs
  // past the packed bytes. A code longer than the table's bits continues
  // down the tree from the node the entry holds, after the bits the entry
  // took (none for kWalkFromRoot). Codes are at most 28 bits long and fields
  // 21, well within the bits at hand; the refill after such a code keeps
  // the token loop's promise that the next code's kBits bits are at hand
  // once the token is read, as after a token found in the table.
  //
  // The entry is read where it stands (in the table, mostly), field by
  // field as the token needs them, rather than copied into a register per
  // field. Before anything can rebuild the table under it, it is copied to
  // `held`, and `entry` points there instead.
  TokenEntry held{};
  auto read = [&](const TokenEntry*& entry, std::uint64_t& bits) {
    if (entry->IsLongerCode()) [[unlikely]] {
      int node = entry->symbol;
      in.Consume(entry->total_bits);
      while (!SymbolModel::IsLeaf(node)) {
        node = model_.Child(node, static_cast<unsigned>(in.Bits()) & 1u);
        in.Consume(1);
      }
      in.Refill();
      held = SymbolEntry(model_.LeafSymbol(node), 0);
      entry = &held;
    }
    bits = in.Bits();
    in.Consume(entry->total_bits);
    if (quiet == 0) [[unlikely]] {
      held = *entry;
      entry = &held;
    }
    count(entry->symbol);
    if (in.Overrun()) [[unlikely]] {
      status = DecodeStatus::kTruncatedStream;
      return false;
    }
    return true;
  };
  // Writes the token read from `bits` (the stream from its code on);
  // false if it is a match longer than its distance or reaching below the
  // lowest source. `may_reach_before` is false where no distance can reach
  // below it (in later blocks), which spares the test.
  auto write = [&](const TokenEntry& entry, std::uint64_t bits, auto may_reach_before) {
    const int length = entry.length_base + static_cast<int>(static_cast<std::uint32_t>(bits >> entry.code_length) &
                                                            std::uint32_t{entry.length_mask});
    const int distance =
        (entry.distance_base_256 << 8) +
        static_cast<int>(static_cast<std::uint32_t>(bits >> entry.distance_shift) & entry.DistanceMask());
    const bool is_match = entry.symbol >= kFirstNearShort;
    bool reaches_before = false;
    if constexpr (decltype(may_reach_before)::value) reaches_before = is_match & (distance > out - lowest_source);
    if ((length > distance) | reaches_before) [[unlikely]] {
      status = length > distance ? DecodeStatus::kBadMatch : DecodeStatus::kMatchBeforeFile;
      return false;
    }
    const std::uint8_t* from = TokenSource(entry, is_match, out, distance);
    Copy16(out, from);
    Copy16(out + 16, from + 16);
    for (int i = 32; i < length; i += 16) Copy16(out + i, from + i);
    out += length;
    return true;
  };

  if (TakesLiteralRuns(n, packed_length)) {
    // Literal runs: after one refill, literal after literal while the next
    // code is a literal found whole in the table and the bits at hand hold
    // it without going below `floor`, where the stream would pass its
    // packed bytes. Any other token, and a literal that would cross the
    // floor, takes the checked path below it.
    while (out < out_end) {
      in.Refill();
      TokenEntry entry = table->Lookup(in.Bits());
      const unsigned floor = in.AvailableBeyondEnd();
      if (entry.symbol < kFirstNearShort && entry.total_bits + floor <= in.Available()) {
        do {
          in.Consume(entry.total_bits);
          count(entry.symbol);
          *out++ = static_cast<std::uint8_t>(entry.symbol);
          if (out == out_end) break;
          entry = table->Lookup(in.Bits());
        } while (entry.symbol < kFirstNearShort && entry.total_bits + floor <= in.Available());
        continue;
      }
      std::uint64_t bits;
      const TokenEntry* at = &entry;
      if (!read(at, bits) || !write(*at, bits, std::true_type{})) break;
    }
  } else {
    // Any token on one path, without a branch on its kind. A token takes at
    // most 11 + 8 + 13 of the 56 or more bits at hand, so the next code is
    // already there: it is looked up before this token is written, so that
    // the lookup overlaps the copy (and after `count`, which may rebuild the
    // table).
    auto tokens = [&](auto may_reach_before) {
      in.Refill();
      const TokenEntry* entry = &table->Lookup(in.Bits());
      for (;;) {
        std::uint64_t bits;
        if (!read(entry, bits)) break;
        const TokenEntry* next = &table->Lookup(in.Bits());
        if (!write(*entry, bits, may_reach_before)) break;
        if (out >= out_end) break;
        in.Refill();
        entry = next;
      }
    };
    // Later blocks start 8704 bytes into the window, beyond the longest
    // distance a token can hold (8703).
    static_assert(kFarDistance + (1 << kFarDistanceBits) - 1 <= kMaxDistance &&
                  (1 << kNearDistanceBits) <= kFarDistance);
    static_assert(kBlockStart > kMaxDistance);
    if (first_block) {
      tokens(std::true_type{});
    } else {
      tokens(std::false_type{});
    }
  }
  model_.AddCodedCount(quiet_at_sync - quiet);
  if (status != DecodeStatus::kOk) return status;
  if (out != out_end) return DecodeStatus::kOvershoot;
  // An encoder's packed length counts the byte its last bit went into, and
  // that byte is zero beyond the bit: 1 to 8 bits of the length are unused.
  const std::int64_t unused = in.Budget();
  if (unused < 1 || unused > 8 || (Buffer()[packed_length] >> (8 - unused)) != 0) {
    return DecodeStatus::kUnusedPackedBits;
  }
  return DecodeStatus::kOk;
}

}  // namespace brevox::detail
