// The fastest level's parse: one earlier position per hash of the next four
// bytes, the newest, tried once; its match taken at once if it holds the
// same four bytes, a literal otherwise. A position is remembered when it is
// searched and at the end of each match; while nothing matches, the search
// goes on at every second position, then every third... Each position
// costs a bounded few steps whatever the input, so the hash needs no keys
// of the file's own (a crafted input can only make it miss) and the bytes
// written are the same in every run.
//
// Every match is one the format's readers take: at least 4 and at most 276
// bytes, no longer than its distance, inside the block, not before the file
// in its first block, and at most 8703 back.
#pragma once

#include <array>
#include <cstdint>

#include "engine/format_constants.h"
#include "engine/history_window.h"
#include "engine/token_writer.h"

namespace brevox::detail {

class FastMatchTable {
 public:
  static constexpr int kBits = 15;

  // Start of a file.
  void Reset() { can_carry_ = false; }
  // The window holds the block's n bytes at 8704.. and, in later blocks,
  // the previous block at 1..8703.
  void BeginBlock(const HistoryWindow& window, int n, bool first_block);

  // Writes the tokens of the block begun last; misses in a row before the
  // search starts leaping.
  TokenWriter Parse(const HistoryWindow& window, int n, int misses_before_leaps, TokenWriter out);

 private:
  std::array<std::uint16_t, std::size_t{1} << kBits> head_{};  // window positions (0 = none)
  std::array<std::uint8_t, kBlockSize> saved_{};               // the block indexed last
  bool can_carry_ = false;                                     // the last block was full and is in saved_
  bool first_block_ = true;
};

}  // namespace brevox::detail
