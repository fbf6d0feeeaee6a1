#include "engine/block_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_data.h"
#include "tests/support/token_trace.h"

namespace brevox::detail {
namespace {

using test::Bytes;
using test::Literal;
using test::Token;

class BlockEncoderTest : public ::testing::Test {
 protected:
  // Encodes `block` as the first block of a file and returns its tokens.
  std::vector<Token> EncodeFirstBlock(const Bytes& block) {
    const SymbolModel start = encoder_->Model();
    std::memcpy(encoder_->Window().CurrentBlock(), block.data(), block.size());
    const int n = static_cast<int>(block.size());
    packed_length_ = encoder_->EncodeBlock(n, true);
    SymbolModel model = start;
    return test::TraceTokens(model, encoder_->Buffer(), packed_length_, n);
  }

  std::unique_ptr<BlockEncoder> encoder_ = [] {
    auto e = std::make_unique<BlockEncoder>();
    e->Reset();
    return e;
  }();
  std::uint32_t packed_length_ = 0;
};

TEST_F(BlockEncoderTest, OneByteBlockPacksToTwoBytes) {
  const auto tokens = EncodeFirstBlock({65});
  EXPECT_EQ(packed_length_, 2u);
  EXPECT_EQ(encoder_->PackedBytes()[0], 0x20);
  EXPECT_EQ(encoder_->PackedBytes()[1], 0x00);
  EXPECT_EQ(tokens, std::vector<Token>{Literal(65)});
}

// One byte value repeated: three literals, then near matches that double,
// near long matches up to 276 at the oldest candidate, far long matches of
// 276, and a last match that fits the rest at the nearest candidate.
std::vector<Token> ExpectedRunTokens(int n, int byte) {
  std::vector<Token> tokens = {Literal(byte), Literal(byte), Literal(byte), {256, 3, 3}, {259, 6, 6}, {265, 12, 12}};
  int done = 24;
  for (int length : {24, 48, 96, 192}) {
    tokens.push_back({274, length, length});
    done += length;
  }
  while (n - done >= kMaxMatch) {
    tokens.push_back({done < kFarDistance ? 274 : 293, kMaxMatch, done});
    done += kMaxMatch;
  }
  const int rest = n - done;
  tokens.push_back({rest < 21 ? 253 + rest : 274, rest, rest});
  return tokens;
}

TEST_F(BlockEncoderTest, RunOfOneByteValueCodesAsDoublingMatches) {
  struct Case {
    int n;
    Token last;
  };
  for (const Case& c : {Case{1000, {274, 64, 64}}, Case{kBlockSize, {274, 39, 39}}}) {
    SCOPED_TRACE(c.n);
    encoder_->Reset();
    const auto tokens = EncodeFirstBlock(Bytes(static_cast<std::size_t>(c.n), 0x61));
    const auto expected = ExpectedRunTokens(c.n, 0x61);
    EXPECT_EQ(tokens, expected);
    EXPECT_EQ(tokens.back(), c.last);
  }
  // The 8703-byte run has 29 far long matches, the first at distance 660.
  const auto tokens = ExpectedRunTokens(kBlockSize, 0x61);
  EXPECT_EQ(std::count_if(tokens.begin(), tokens.end(), [](const Token& t) { return t.symbol == 293; }), 29);
  EXPECT_EQ(tokens[11], (Token{293, 276, 660}));
}

// A block "pattern + filler + pattern": the second copy is one match whose
// symbol depends on its length and distance.
TEST_F(BlockEncoderTest, MatchSymbolsByLengthAndDistance) {
  struct Case {
    int length;
    int filler;
    Token expected;
  };
  const std::vector<Case> cases = {
      {3, 1, {256, 3, 4}},     {20, 1, {273, 20, 21}},    {21, 1, {274, 21, 22}},    {276, 1, {274, 276, 277}},
      {4, 600, {276, 4, 604}}, {20, 600, {292, 20, 620}}, {21, 600, {293, 21, 621}}, {276, 600, {293, 276, 876}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "length " << c.length << " filler " << c.filler);
    encoder_->Reset();
    // Distinct bytes in pattern and filler, so nothing else matches.
    Bytes pattern(static_cast<std::size_t>(c.length));
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i % 128);
    Bytes block = pattern;
    for (int i = 0; i < c.filler; ++i) block.push_back(static_cast<std::uint8_t>(128 + (i * 7 + i / 128) % 128));
    block.insert(block.end(), pattern.begin(), pattern.end());
    const auto tokens = EncodeFirstBlock(block);
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.back(), c.expected);
  }
}

// A far match of length 3 costs the code of symbol 275 plus 13 bits. When the
// three literals are cheaper, one literal is sent and the search restarts.
TEST_F(BlockEncoderTest, FarMatchOfLengthThreeGivesWayToCheaperLiterals) {
  Bytes block = {'x', 'y', 'z'};
  for (int i = 0; i < 600; ++i) block.push_back(static_cast<std::uint8_t>(128 + (i * 7 + i / 128) % 128));
  block.insert(block.end(), {'x', 'y', 'z'});

  encoder_->Reset();
  auto tokens = EncodeFirstBlock(block);
  EXPECT_EQ(tokens.back(), (Token{275, 3, 603})) << "after a reset literals cost 24+ bits";

  encoder_->Reset();
  for (int i = 0; i < 300; ++i) {
    for (int s : {'x', 'y', 'z'}) encoder_->Model().UpdateModel(s);
  }
  const SymbolModel& m = encoder_->Model();
  ASSERT_LT(m.CodeLength('x') + m.CodeLength('y') + m.CodeLength('z'), m.CodeLength(275) + 13);
  tokens = EncodeFirstBlock(block);
  ASSERT_GE(tokens.size(), 3u);
  const std::vector<Token> tail(tokens.end() - 3, tokens.end());
  EXPECT_EQ(tail, (std::vector<Token>{Literal('x'), Literal('y'), Literal('z')}));
}

TEST_F(BlockEncoderTest, LaterBlockMatchesIntoThePreviousBlock) {
  const Bytes first = test::RandomBytes(kBlockSize, 256, 99);
  EncodeFirstBlock(first);
  encoder_->Window().ShiftBlock(kBlockSize);
  // The second block repeats the first one's last 300 bytes.
  const Bytes second(first.end() - 300, first.end());
  const SymbolModel start = encoder_->Model();
  std::memcpy(encoder_->Window().CurrentBlock(), second.data(), second.size());
  const std::uint32_t packed = encoder_->EncodeBlock(300, false);
  SymbolModel model = start;
  const auto tokens = test::TraceTokens(model, encoder_->Buffer(), packed, 300);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0], (Token{274, 276, 300}));
  EXPECT_EQ(tokens[1], (Token{274, 24, 300}));
}

}  // namespace
}  // namespace brevox::detail
