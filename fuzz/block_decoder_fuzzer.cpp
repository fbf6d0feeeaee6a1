// Fuzz target: the block decoder on arbitrary packed bytes, from arbitrary
// model states, block after block with the window carried over.
//
// Beside the memory checks of the sanitizers it holds the decoder to its
// contract: it writes nothing before the current block nor more than
// kMaxDecodeOvershoot bytes past it, and its verdict on every block agrees
// with the tests' plain reference decoder, which walks the model's tree one
// bit at a time and copies matches as block moves; for a block both accept,
// so do the decoded bytes and the model.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/block_decoder.h"
#include "engine/format_constants.h"
#include "engine/history_window.h"
#include "engine/reference/tree_walk_decoder.h"
#include "engine/symbol_model.h"
#include "fuzz/fuzz_input.h"

namespace brevox::detail::fuzz {
namespace {

struct ReferenceDecoder {
  SymbolModel model;
  HistoryWindow window;

  // Lengths are valid here; reports a stream that runs out or a match that
  // overlaps itself.
  DecodeStatus Decode(const std::uint8_t* buffer, int n, std::uint32_t packed_length, bool first_block) {
    return TreeWalkDecode(buffer, n, packed_length, first_block, model, window);
  }
};

void ExpectSameModel(const SymbolModel& a, const SymbolModel& b) {
  FUZZ_CHECK(a.CodedCount() == b.CodedCount(), "coded-symbol count");
  FUZZ_CHECK(a.Threshold() == b.Threshold(), "rebuild threshold");
  for (int s = 0; s < kSymbolCount; ++s) FUZZ_CHECK(a.Frequency(s) == b.Frequency(s), "frequency");
}

bool SameBytes(const HistoryWindow& a, const HistoryWindow& b, int first, int last) {
  if (first > last) return true;
  const auto at = static_cast<std::size_t>(first);
  return std::memcmp(a.bytes.data() + at, b.bytes.data() + at, static_cast<std::size_t>(last - first + 1)) == 0;
}

}  // namespace
}  // namespace brevox::detail::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevox;
  using namespace brevox::detail;
  using namespace brevox::detail::fuzz;
  InputCursor input(data, size);

  auto decoder = std::make_unique<BlockDecoder>();
  auto reference = std::make_unique<ReferenceDecoder>();
  decoder->Reset();
  reference->model.ResetModel();
  reference->window.Clear();

  const int runs = input.Byte() % (kMaxUpdateRuns + 1);
  for (int r = 0; r < runs; ++r) {
    const int symbol = static_cast<int>(input.Word() % kSymbolCount);
    const int count = 1 + kUpdatesPerCountStep * input.Byte();
    for (int i = 0; i < count; ++i) {
      decoder->Model().UpdateModel(symbol);
      reference->model.UpdateModel(symbol);
    }
  }

  auto before = std::make_unique<HistoryWindow>();
  std::array<std::uint8_t, kBlockBufferSize> packed{};
  bool first_block = true;
  while (input.Remaining() > 0) {
    const int n = static_cast<int>(input.Word());
    const std::uint32_t packed_length = input.Word();
    const std::size_t available =
        std::min<std::size_t>({input.Remaining(), std::size_t{packed_length}, std::size_t{kMaxPackedLength}});
    std::memcpy(decoder->PackedBytes(), input.Here(), available);
    input.Skip(available);
    // What the decoder may read: its buffer as it stands, stale bytes included.
    std::memcpy(packed.data(), decoder->Buffer(), packed.size());
    *before = decoder->Window();

    const DecodeStatus status = decoder->DecodeBlock(n, packed_length, first_block);
    const HistoryWindow& window = decoder->Window();
    const bool bad_raw = n < 1 || n > kBlockSize;
    const bool bad_packed = packed_length < 1 || packed_length > kMaxPackedLength;
    if (bad_raw || bad_packed) {
      FUZZ_CHECK((bad_raw && status == DecodeStatus::kBadRawLength) ||
                     (bad_packed && status == DecodeStatus::kBadPackedLength),
                 "a length out of range is reported");
      FUZZ_CHECK(SameBytes(window, *before, 1, kWindowLast), "a rejected block changes nothing");
      break;
    }
    FUZZ_CHECK(SameBytes(window, *before, 1, kBlockSize), "the previous block stays as it was");
    FUZZ_CHECK(SameBytes(window, *before, kBlockStart + n + kMaxDecodeOvershoot, kWindowLast),
               "nothing is written beyond the last match");

    const DecodeStatus expected = reference->Decode(packed.data(), n, packed_length, first_block);
    FUZZ_CHECK(status == expected, "agrees with the reference on the verdict");
    // Soft damage still decodes the whole block, as the reference does.
    if (status != DecodeStatus::kOk && !IsSoftDamage(status)) break;
    FUZZ_CHECK(SameBytes(window, reference->window, 1, kBlockSize + n), "the decoded block agrees with the reference");
    ExpectSameModel(decoder->Model(), reference->model);

    // What a last match leaves past the block is the decoder's own affair
    // (a fast decoder may copy in wider steps); the reference takes it
    // over, since a damaged match in a later block may read those bytes.
    const auto past = static_cast<std::size_t>(kBlockStart + n);
    std::memcpy(reference->window.bytes.data() + past, window.bytes.data() + past, window.bytes.size() - past);

    // The block becomes the previous one, as the file reader does it.
    decoder->Window().ShiftBlock(n);
    reference->window.ShiftBlock(n);
    first_block = false;
  }
  return 0;
}
