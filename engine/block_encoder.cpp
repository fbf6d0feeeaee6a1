#include "block_encoder.h"

#include <cstring>

#include "word_bit_writer.h"

namespace brevox {
namespace {

void PutSymbol(WordBitWriter& out, const SymbolModel& model, int symbol) {
  const SymbolCode& c = model.Code(symbol);
  out.PutBits(c.code, c.length);
}

}  // namespace

template <class MatchFinder>
void BasicBlockEncoder<MatchFinder>::Reset() {
  model_.ResetModel();
  window_.Clear();
  finder_.Reset();
}

template <class MatchFinder>
std::uint32_t BasicBlockEncoder<MatchFinder>::EncodeBlock(int n, bool first_block) {
  WordBitWriter out(buffer_.data());
  const int last = kBlockSize + n;
  finder_.BeginBlock(window_, n, first_block);

  int pos = kBlockStart;
  while (pos <= last) {
    const Match m = finder_.Find(pos);
    const int len = m.length;
    const int dist = m.distance;

    if (len <= 2) {
      const int byte = window_[pos];
      PutSymbol(out, model_, byte);
      model_.UpdateModel(byte);
      pos += 1;
      continue;
    }

    if (dist < kFarDistance) {
      if (len >= kMinLongMatch) {
        PutSymbol(out, model_, kNearLong);
        out.PutBits(static_cast<std::uint32_t>(len - kMinLongMatch), kLongLengthBits);
        out.PutBits(static_cast<std::uint32_t>(dist), kNearDistanceBits);
        model_.UpdateModel(kNearLong);
      } else {
        const int symbol = kFirstNearShort + len - kMinMatch;
        PutSymbol(out, model_, symbol);
        out.PutBits(static_cast<std::uint32_t>(dist), kNearDistanceBits);
        model_.UpdateModel(symbol);
      }
      pos += len;
      continue;
    }

    const auto far = static_cast<std::uint32_t>(dist - kFarDistance);
    if (len >= kMinLongMatch) {
      PutSymbol(out, model_, kFarLong);
      out.PutBits(static_cast<std::uint32_t>(len - kMinLongMatch), kLongLengthBits);
      out.PutBits(far, kFarDistanceBits);
      model_.UpdateModel(kFarLong);
      pos += len;
      continue;
    }

    // A far match of length 3 costs a symbol plus 13 bits; three literals
    // may be cheaper. Then only one literal is sent and the next position is
    // searched afresh.
    if (len == kMinMatch &&
        model_.CodeLength(window_[pos]) + model_.CodeLength(window_[pos + 1]) +
                model_.CodeLength(window_[pos + 2]) <
            model_.CodeLength(kFirstFarShort) + kFarDistanceBits) {
      const int byte = window_[pos];
      PutSymbol(out, model_, byte);
      model_.UpdateModel(byte);
      pos += 1;
      continue;
    }

    const int symbol = kFirstFarShort + len - kMinMatch;
    PutSymbol(out, model_, symbol);
    out.PutBits(far, kFarDistanceBits);
    model_.UpdateModel(symbol);
    pos += len;
  }

  const std::uint32_t packed = out.Finish();
  // Keep the promise that the bytes after the packed ones are zero.
  if (used_ > packed) std::memset(buffer_.data() + packed + 1, 0, used_ - packed);
  used_ = packed;
  return packed;
}

template class BasicBlockEncoder<HashChainMatchFinder>;
template class BasicBlockEncoder<ChainWalkMatchFinder>;

}  // namespace brevox
