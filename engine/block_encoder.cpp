#include "block_encoder.h"

#include <cstring>

#include "bit_writer.h"

namespace brevox {
namespace {

void PutSymbol(BitWriter& out, const SymbolModel& model, int symbol) {
  const SymbolCode& c = model.Code(symbol);
  out.PutBits(c.code, c.length);
}

}  // namespace

void BlockEncoder::Reset() {
  model_.ResetModel();
  window_.Clear();
}

std::uint32_t BlockEncoder::EncodeBlock(int n, bool first_block) {
  // The writer ORs into bytes, so everything the last block touched is cleared.
  std::memset(buffer_.data(), 0, used_ + 1);
  BitWriter out(buffer_.data());

  const int last = kBlockSize + n;
  IndexWindow(index_, window_, first_block ? kBlockStart : 1, last);

  int pos = kBlockStart;
  while (pos <= last) {
    const int lower = first_block ? kBlockStart : pos - kMaxDistance;
    const Match m = FindMatch(window_, index_, pos, lower, last);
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

  used_ = out.PackedLength();
  return used_;
}

}  // namespace brevox
