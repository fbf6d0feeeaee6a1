// A reader that does exactly what the format's plain reading order says and
// nothing more: magic, flags, header, check value, then records to the end
// of the file, each unscrambled when the flags say so and decoded for its
// raw length, bit by bit (a raw length of 0 decodes nothing). No check but
// the first block's check value. Files the programs write must read back
// with it, so that every reader of the format reads them.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "container/container_format.h"
#include "container/scrambler.h"
#include "engine/format_constants.h"
#include "engine/reference/tree_walk_decoder.h"
#include "tests/support/test_data.h"

namespace brevox::detail::test {

// The recreated original, or nothing for a file it cannot read (not a
// .bvx file, cut short, a block longer than a block can be, or a first block
// that fails its check value).
inline std::optional<Bytes> ReadLiterally(const Bytes& file, const std::string& key = {}) {
  std::size_t at = 0;
  auto take = [&](std::size_t count) {
    const std::size_t start = at;
    at += count;
    return at <= file.size() ? file.data() + start : nullptr;
  };
  const std::uint8_t* magic = take(2);
  if (magic == nullptr || magic[0] != 'B' || magic[1] != 'r') return std::nullopt;
  const std::uint8_t* flags_byte = take(1);
  take(8);  // size and time
  const std::uint8_t* name_length = take(1);
  if (name_length == nullptr || take(*name_length) == nullptr) return std::nullopt;
  const std::uint8_t* check_bytes = take(4);
  if (check_bytes == nullptr) return std::nullopt;
  const std::uint8_t flags = *flags_byte;
  const std::uint32_t check_value = GetLittleEndian32(check_bytes);

  auto window = std::make_unique<HistoryWindow>();
  auto buffer = std::make_unique<std::uint8_t[]>(65536 + 1);
  SymbolModel model;
  Bytes out;
  bool first = true;
  while (at < file.size()) {
    const std::uint8_t* record = take(4);
    if (record == nullptr) return std::nullopt;
    const int n = static_cast<int>(GetLittleEndian16(record));
    const std::uint32_t packed = GetLittleEndian16(record + 2);
    const std::uint8_t* packed_bytes = take(packed);
    if (packed_bytes == nullptr || n > kBlockSize) return std::nullopt;
    std::memcpy(buffer.get() + 1, packed_bytes, packed);
    if ((flags & kScrambledFlag) != 0) ScrambleBlock(buffer.get(), packed, key);
    // Decoding n bytes: nothing at all for n = 0.
    if (n > 0) TreeWalkDecode(buffer.get(), n, packed, first, model, *window);
    if (first && BlockChecksum(*window, n) != check_value) return std::nullopt;
    first = false;
    out.insert(out.end(), window->CurrentBlock(), window->CurrentBlock() + n);
    window->ShiftBlock(n);
  }
  return out;
}

}  // namespace brevox::detail::test
