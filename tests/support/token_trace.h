// Reads the tokens of a packed block without rebuilding bytes, so tests can
// compare an encoder's choices with the token sequence the format expects.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "engine/reference/bit_reader.h"
#include "engine/symbol_model.h"

namespace brevox::detail::test {

struct Token {
  int symbol;
  int length;    // 1 for literals
  int distance;  // 0 for literals

  friend bool operator==(const Token&, const Token&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Token& t) {
    return os << "{" << t.symbol << ", " << t.length << ", " << t.distance << "}";
  }
};

inline Token Literal(int byte) { return {byte, 1, 0}; }

// Reads the tokens covering `n` bytes; `model` must be in the state the
// encoder had at the start of the block and is advanced as the decoder would.
inline std::vector<Token> TraceTokens(SymbolModel& model, const std::uint8_t* buffer, std::uint32_t packed_length,
                                      int n) {
  BitReader in(buffer, packed_length);
  std::vector<Token> tokens;
  int covered = 0;
  while (covered < n && !in.Overrun()) {
    int node = SymbolModel::kRootNode;
    while (!SymbolModel::IsLeaf(node)) node = model.Child(node, in.GetBit());
    const int s = model.LeafSymbol(node);
    model.UpdateModel(s);
    Token t{s, 1, 0};
    if (s >= 256) {
      const bool far = s >= 275;
      const bool long_match = s == 274 || s == 293;
      t.length = long_match ? static_cast<int>(in.GetBits(8)) + 21 : s - (far ? 272 : 253);
      const unsigned low = in.GetBits(8);
      const unsigned high = in.GetBits(far ? 5 : 1);
      t.distance = static_cast<int>(low + 256 * high) + (far ? 512 : 0);
    }
    covered += t.length;
    tokens.push_back(t);
  }
  return tokens;
}

}  // namespace brevox::detail::test
