// Fuzz target: the fast encoder, and the encoder fed by the search ahead
// (as the threads run it), must write exactly the bytes of the reference
// encoder, block for block. The levels that choose their own tokens must
// write blocks that the table-driven and the bit-by-bit decoders both read
// back to the original, and that fit the first reader's buffer. The input is a short program that builds the
// original from runs, periods and copies, the structures on which the fast
// finder takes its shortcuts, or the original itself (see fuzz_input.h).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/block_encoder.h"
#include "engine/compression_level.h"
#include "engine/reference/block_streams.h"
#include "engine/reference/reference_block_encoder.h"
#include "engine/reference/tree_walk_decoder.h"
#include "fuzz/fuzz_input.h"

namespace brevox::detail::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Seven blocks and a little: the fast finder moves its chain entries down
// every few blocks, and the inputs must cross that.
constexpr std::size_t kMaxOriginal = 7 * kBlockSize + 700;

Bytes BuildOriginal(InputCursor& in) {
  Bytes out;
  while (in.Remaining() > 0 && out.size() < kMaxOriginal) {
    const std::uint8_t op = in.Byte();
    const std::uint8_t a = in.Byte();
    const std::uint8_t b = in.Byte();
    const std::size_t high = op >> 2u;
    const std::size_t length = std::size_t{b} + high * 64u + 1u;
    switch (op & 3u) {
      case 0:  // two literal bytes
        out.push_back(a);
        out.push_back(b);
        break;
      case 1:  // a run of one value
        out.insert(out.end(), length, a);
        break;
      case 2: {  // the last 1..32 bytes again and again
        const std::size_t period = a % 32u + 1u;
        while (out.size() < period) out.push_back(a);
        for (std::size_t i = 0; i < length; ++i) out.push_back(out[out.size() - period]);
        break;
      }
      default: {  // a copy from further back
        if (out.empty()) break;
        const std::size_t distance = ((high << 8u) | a) % out.size() + 1u;
        for (std::size_t i = 0; i < std::size_t{b} + 3u; ++i) out.push_back(out[out.size() - distance]);
        break;
      }
    }
  }
  out.resize(std::min(out.size(), kMaxOriginal));
  return out;
}

}  // namespace
}  // namespace brevox::detail::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevox::detail::fuzz;
  InputCursor in(data, size);
  const std::uint8_t control = in.Byte();
  const Bytes original = (control & kControlVerbatim) != 0
                             ? Bytes(in.Here(), in.Here() + std::min(in.Remaining(), kMaxOriginal))
                             : BuildOriginal(in);
  if (original.empty()) return 0;

  const auto reference = brevox::detail::EncodeBlocks<brevox::detail::ReferenceBlockEncoder>(original);
  const auto fast = brevox::detail::EncodeBlocks<brevox::detail::BlockEncoder>(original);
  FUZZ_CHECK(fast == reference, "fast encoder");

  static constexpr int kRunBlocks[] = {1, 2, 3, 16};
  static constexpr int kLiteralWayTokens[] = {0, 1, 3, 254};
  const auto ahead = brevox::detail::EncodeBlocksSearchedAhead(original, kRunBlocks[control & 3u],
                                                               kLiteralWayTokens[(control >> 2u) & 3u]);
  FUZZ_CHECK(ahead == reference, "search ahead");

  const int level = FuzzLevel(control);
  const auto leveled = brevox::detail::EncodeBlocks<brevox::detail::BlockEncoder>(original, level);
  if (brevox::detail::SettingsForLevel(level).parse == brevox::detail::Parse::kReference) {
    FUZZ_CHECK(leveled == reference, "a level of the reference choice");
    return 0;
  }
  for (const brevox::detail::PackedBlock& block : leveled) {
    FUZZ_CHECK(block.packed.size() <= std::size_t{brevox::detail::kFirstReaderPackedLimit}, "fits the first reader");
  }
  Bytes decoded;
  FUZZ_CHECK(brevox::detail::DecodeBlocks<brevox::detail::BlockDecoder>(leveled, decoded) ==
                     brevox::detail::DecodeStatus::kOk &&
                 decoded == original,
             "a level's blocks, decoded from tables");
  FUZZ_CHECK(brevox::detail::DecodeBlocks<brevox::detail::TreeWalkDecoder>(leveled, decoded) ==
                     brevox::detail::DecodeStatus::kOk &&
                 decoded == original,
             "a level's blocks, decoded bit by bit");
  return 0;
}
