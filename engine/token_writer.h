// Writes tokens into a block's packed stream: each token's code as the
// model has it before the token, its fields, then the model's update. Every
// parse goes through it, so the tokens' layout is written once.
#pragma once

#include <cstdint>

#include "engine/format_constants.h"
#include "engine/symbol_model.h"
#include "engine/word_bit_writer.h"

namespace brevox::detail {

// The symbol of a match and the bits of its fields.
constexpr int MatchSymbol(int length, int distance) {
  const int first = distance < kFarDistance ? kFirstNearShort : kFirstFarShort;
  return length >= kMinLongMatch ? first + kMinLongMatch - kMinMatch : first + length - kMinMatch;
}
constexpr int MatchFieldBits(int length, int distance) {
  return (length >= kMinLongMatch ? kLongLengthBits : 0) +
         (distance < kFarDistance ? kNearDistanceBits : kFarDistanceBits);
}
static_assert(MatchSymbol(kMinLongMatch, 1) == kNearLong && MatchSymbol(kMinLongMatch, kFarDistance) == kFarLong);

class TokenWriter {
 public:
  // One token (the longest: a code, a length and a far distance) fits
  // between two flushes of the writer.
  static_assert(kMaxCodeLength + kLongLengthBits + kFarDistanceBits <= WordBitWriter::kMaxBitsPerFlush);

  // Packed bytes go to buffer[1..]; the buffer has WordBitWriter's slack.
  TokenWriter(std::uint8_t* buffer, SymbolModel& model)
      : out_(buffer), model_(model), quiet_(model.UpdatesBeforeRebuild()), quiet_at_sync_(quiet_) {}

  // The model's codes are those in force for the next token; its count of
  // coded symbols is brought up to date by Finish.
  const SymbolModel& Model() const { return model_; }

  void Literal(int byte) {
    PutSymbol(byte);
    Count(byte);
    out_.Flush();
  }

  // length 3..276, distance 1..8703.
  void Match(int length, int distance) {
    const int symbol = MatchSymbol(length, distance);
    PutSymbol(symbol);
    if (length >= kMinLongMatch) out_.PutBits(static_cast<std::uint32_t>(length - kMinLongMatch), kLongLengthBits);
    if (distance < kFarDistance) {
      out_.PutBits(static_cast<std::uint32_t>(distance), kNearDistanceBits);
    } else {
      out_.PutBits(static_cast<std::uint32_t>(distance - kFarDistance), kFarDistanceBits);
    }
    Count(symbol);
    out_.Flush();
  }

  // The packed length.
  std::uint32_t Finish() {
    model_.AddCodedCount(quiet_at_sync_ - quiet_);
    quiet_at_sync_ = quiet_;
    return out_.Finish();
  }

 private:
  // UpdateModel, with the count of symbols kept here between rebuilds: in
  // the model it would be loaded and stored back at every token, a chain
  // of memory round trips from one token to the next.
  void Count(int symbol) {
    if (quiet_ != 0) {
      --quiet_;
      model_.CountSymbol(symbol);
      return;
    }
    model_.AddCodedCount(quiet_at_sync_);
    model_.UpdateModel(symbol);
    quiet_ = quiet_at_sync_ = model_.UpdatesBeforeRebuild();
  }

  void PutSymbol(int symbol) {
    const SymbolCode& c = model_.Code(symbol);
    out_.PutBits(c.code, c.length);
  }

  WordBitWriter out_;
  SymbolModel& model_;
  std::uint32_t quiet_;          // updates left that leave the tree alone
  std::uint32_t quiet_at_sync_;  // what quiet_ was when the count was last settled
};

}  // namespace brevox::detail
