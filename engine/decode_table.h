// Lookup table for reading tokens a few bits at a time.
//
// Codes are sent root branch first and read least significant bit first, so
// the next kBits bits of the stream, taken as a number, index the table
// directly: every index whose low `code_length` bits equal a symbol's code
// holds that symbol. The entry also says where the token's fields sit and
// how many bits the whole token takes, so the decoder reads literals and
// matches alike, without a branch on which comes next. Codes longer than
// kBits (rare: they belong to the least frequent symbols) hold the tree node
// reached after kBits bits instead (and kBits as the bits taken), and the
// decoder walks on from there (see also WalkFromRoot).
//
// The table follows one state of the model's tree; rebuild it whenever
// SymbolModel::Generation() changes.
#pragma once

#include <array>
#include <cstdint>

#include "engine/format_constants.h"
#include "engine/symbol_model.h"

namespace brevox::detail {

// One token as the stream holds it: the code, then a length field (long
// matches), then a distance field (all matches). A literal reads as a
// one-byte "match" with no fields.
struct alignas(8) TokenEntry {
  std::uint8_t total_bits;      // code and fields
  std::uint8_t code_length;     // where the length field starts
  std::uint8_t distance_shift;  // where the distance field starts
  std::uint8_t length_mask;     // of the length field's bits (none: 0)
  std::uint16_t symbol;         // or the tree node, for a longer code
  std::uint8_t length_base;     // 0 marks a longer code
  // The distance base / 256: near matches start at 0, far ones at 512. A
  // literal says 1, a distance of 256 that its length of 1 never exceeds.
  // It also tells the distance field's width (DistanceMask).
  std::uint8_t distance_base_256;

  bool IsLongerCode() const { return length_base == 0; }
  std::uint32_t DistanceMask() const { return kDistanceMasks[distance_base_256 & 3u]; }

  // By distance base / 256 (3 is never used).
  static constexpr std::array<std::uint32_t, 4> kDistanceMasks = {(1u << kNearDistanceBits) - 1, 0,
                                                                  (1u << kFarDistanceBits) - 1, 0};
};
static_assert(kFarDistance / 256 == 2, "the far distance base picks the far distance mask");

// A symbol's entry for a code of `code_length` bits.
constexpr TokenEntry SymbolEntry(int symbol, int code_length) {
  const auto at = [code_length](int offset) { return static_cast<std::uint8_t>(code_length + offset); };
  if (symbol < kFirstNearShort) return {at(0), at(0), at(0), 0, static_cast<std::uint16_t>(symbol), 1, 1};
  const bool far = symbol >= kFirstFarShort;
  const bool long_match = symbol == kNearLong || symbol == kFarLong;
  const int first = far ? kFirstFarShort : kFirstNearShort;
  const int length_bits = long_match ? kLongLengthBits : 0;
  const int distance_bits = far ? kFarDistanceBits : kNearDistanceBits;
  return {at(length_bits + distance_bits),
          at(0),
          at(length_bits),
          static_cast<std::uint8_t>((1u << length_bits) - 1),
          static_cast<std::uint16_t>(symbol),
          static_cast<std::uint8_t>(long_match ? kMinLongMatch : symbol - first + kMinMatch),
          static_cast<std::uint8_t>(far ? kFarDistance / 256 : 0)};
}

class DecodeTable {
 public:
  static constexpr int kBits = 11;
  static constexpr std::uint32_t kMask = (1u << kBits) - 1;

  // Out of line: the token loops that call it keep their registers.
  void Build(const SymbolModel& model);
  // Every entry walks the tree from the root, taking no bits first: a table
  // for any tree, where the tree changes too soon for a build to pay.
  static constexpr DecodeTable WalkFromRoot() {
    DecodeTable table;
    table.entries_.fill({0, 0, 0, 0, static_cast<std::uint16_t>(SymbolModel::kRootNode), 0, 0});
    return table;
  }

  const TokenEntry& Lookup(std::uint64_t bits) const { return entries_[bits & kMask]; }

 private:
  alignas(64) std::array<TokenEntry, std::size_t{1} << kBits> entries_{};
};

}  // namespace brevox::detail
