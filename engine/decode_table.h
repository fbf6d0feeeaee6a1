// Lookup table for reading Huffman codes a few bits at a time.
//
// Codes are sent root branch first and read least significant bit first, so
// the next kBits bits of the stream, taken as a number, index the table
// directly: every index whose low `length` bits equal a symbol's code holds
// that symbol. Codes longer than kBits (rare: they belong to the least
// frequent symbols) hold the tree node reached after kBits bits instead, and
// the decoder walks on from there one bit at a time.
//
// The table follows one state of the model's tree; rebuild it whenever
// SymbolModel::Generation() changes.
#pragma once

#include <array>
#include <cstdint>

#include "symbol_model.h"

namespace brevox {

class DecodeTable {
 public:
  static constexpr int kBits = 11;
  static constexpr std::uint32_t kMask = (1u << kBits) - 1;

  enum class Kind : std::uint8_t {
    kLiteral,  // a literal's whole code: the decoder's fast path
    kMatch,    // a match symbol's whole code
    kSubtree,  // a longer code: `value` is the node reached after kBits bits
  };

  struct alignas(4) Entry {  // one aligned load, never split across cache lines
    std::uint16_t value;  // symbol, or tree node for kSubtree
    std::uint8_t length;  // code length, or kBits for kSubtree
    Kind kind;
  };

  void Build(const SymbolModel& model) { Fill(model, SymbolModel::kRootNode, 0, 0); }

  const Entry& Lookup(std::uint64_t bits) const { return entries_[bits & kMask]; }

 private:
  void Fill(const SymbolModel& model, int node, int depth, std::uint32_t prefix) {
    if (SymbolModel::IsLeaf(node)) {
      const int symbol = model.LeafSymbol(node);
      const Entry entry{static_cast<std::uint16_t>(symbol), static_cast<std::uint8_t>(depth),
                        symbol < kFirstNearShort ? Kind::kLiteral : Kind::kMatch};
      for (std::uint32_t i = prefix; i <= kMask; i += 1u << depth) entries_[i] = entry;
      return;
    }
    if (depth == kBits) {
      entries_[prefix] = {static_cast<std::uint16_t>(node), static_cast<std::uint8_t>(kBits),
                          Kind::kSubtree};
      return;
    }
    Fill(model, model.Child(node, 0), depth + 1, prefix);
    Fill(model, model.Child(node, 1), depth + 1, prefix | (1u << depth));
  }

  alignas(64) std::array<Entry, std::size_t{1} << kBits> entries_{};
};

}  // namespace brevox
