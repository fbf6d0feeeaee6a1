#include "engine/decode_table.h"

#include <cstring>
#include <utility>

namespace brevox::detail {

// Level by level from the root. Index bits past a code's length repeat its
// entry, so once the codes of up to d bits stand in the first 2^d entries,
// those entries copied behind themselves are right for 2^(d+1), and only the
// codes of d+1 bits remain to be placed in them.
void DecodeTable::Build(const SymbolModel& model) {
  struct Reached {
    std::uint16_t node;
    std::uint16_t prefix;  // the code's bits so far
  };
  std::array<Reached, SymbolModel::kLeafCount> reached[2];
  Reached* level = reached[0].data();
  Reached* next = reached[1].data();
  std::size_t count = 1;
  level[0] = {SymbolModel::kRootNode, 0};
  for (int depth = 1; depth <= kBits; ++depth) {
    const std::size_t filled = std::size_t{1} << (depth - 1);
    std::memcpy(&entries_[filled], &entries_[0], filled * sizeof(TokenEntry));
    std::size_t next_count = 0;
    for (std::size_t i = 0; i < count; ++i) {
      for (unsigned bit = 0; bit < 2; ++bit) {
        const int child = model.Child(level[i].node, bit);
        const auto prefix = static_cast<std::uint16_t>(level[i].prefix | bit << (depth - 1));
        if (SymbolModel::IsLeaf(child)) {
          entries_[prefix] = SymbolEntry(model.LeafSymbol(child), depth);
        } else if (depth == kBits) {
          entries_[prefix] = {kBits, kBits, kBits, 0, static_cast<std::uint16_t>(child), 0, 0};
        } else {
          next[next_count++] = {static_cast<std::uint16_t>(child), prefix};
        }
      }
    }
    std::swap(level, next);
    count = next_count;
  }
}

}  // namespace brevox::detail
