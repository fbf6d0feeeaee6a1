#include "engine/block_decoder.h"
#include "engine/reference/bit_writer.h"
#include "engine/reference/tree_walk_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/block_codec.h"
#include "tests/support/test_data.h"

namespace brevox::detail {
namespace {

using test::Bytes;

class BlockDecoderDamageTest : public ::testing::Test {
 protected:
  DecodeStatus Decode(const Bytes& packed, int n, std::uint32_t packed_length) {
    decoder_->Reset();
    std::memcpy(decoder_->PackedBytes(), packed.data(), std::min<std::size_t>(packed.size(), kMaxPackedLength));
    return decoder_->DecodeBlock(n, packed_length, true);
  }

  std::unique_ptr<BlockDecoder> decoder_ = std::make_unique<BlockDecoder>();
};

TEST_F(BlockDecoderDamageTest, LengthsOutOfRangeAreRejected) {
  const Bytes text = test::ReadSampleFile("alice29.txt");
  const auto blocks = test::EncodeAll(Bytes(text.begin(), text.begin() + 5000));
  ASSERT_EQ(blocks.size(), 1u);
  const Bytes& packed = blocks[0].packed;
  const auto p = static_cast<std::uint32_t>(packed.size());

  struct Case {
    const char* name;
    int n;
    std::uint32_t packed_length;
    DecodeStatus expected;
  };
  const std::vector<Case> cases = {
      {"intact", 5000, p, DecodeStatus::kOk},
      {"raw length 0", 0, p, DecodeStatus::kBadRawLength},
      {"raw length negative", -1, p, DecodeStatus::kBadRawLength},
      {"raw length 8704", kBlockSize + 1, p, DecodeStatus::kBadRawLength},
      {"raw length 65535", 65535, p, DecodeStatus::kBadRawLength},
      {"packed length 0", 5000, 0, DecodeStatus::kBadPackedLength},
      {"packed length beyond the buffer", 5000, kMaxPackedLength + 1, DecodeStatus::kBadPackedLength},
      {"packed length 65535", 5000, 65535, DecodeStatus::kBadPackedLength},
      {"cut to half", 5000, p / 2, DecodeStatus::kTruncatedStream},
      {"cut by two bytes", 5000, p - 2, DecodeStatus::kTruncatedStream},
      {"more bytes claimed than the stream needs", 4000, p, DecodeStatus::kUnusedPackedBits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(packed, c.n, c.packed_length), c.expected);
  }
}

TEST_F(BlockDecoderDamageTest, CutShortStreamsNeverReadPastTheirLength) {
  const Bytes input = test::RandomText(kBlockSize, "ACGT", 4);
  const auto blocks = test::EncodeAll(input);
  const Bytes& packed = blocks[0].packed;
  for (std::uint32_t cut = 1; cut + 1 < packed.size(); cut += 97) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(Decode(packed, kBlockSize, cut), DecodeStatus::kTruncatedStream);
  }
}

// Arbitrary bytes and lengths must give a status, never a read or write
// outside the buffers (the sanitizer build checks the latter).
TEST_F(BlockDecoderDamageTest, RandomStreamsGiveAStatus) {
  std::mt19937 rng(2024);
  int ok = 0;
  int damaged = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::uint32_t length = rng() % 64 + 1 + (round % 10 == 0 ? rng() % 30000 : 0);
    Bytes packed(length);
    for (auto& b : packed) b = static_cast<std::uint8_t>(rng());
    const int n = static_cast<int>(rng() % kBlockSize) + 1;
    const DecodeStatus status = Decode(packed, n, length);
    ASSERT_TRUE(status != DecodeStatus::kBadRawLength && status != DecodeStatus::kBadPackedLength);
    (status == DecodeStatus::kOk ? ok : damaged) += 1;
  }
  EXPECT_GT(damaged, 0);
}

TEST_F(BlockDecoderDamageTest, FlippedBitsInALaterBlockStayInBounds) {
  const Bytes input = test::ReadSampleFile("html");
  ASSERT_GT(input.size(), 3u * kBlockSize);
  auto blocks = test::EncodeAll(Bytes(input.begin(), input.begin() + 3 * kBlockSize));
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    auto damaged = blocks;
    Bytes& target = damaged[1 + rng() % 2].packed;
    for (int flips = 0; flips < 3; ++flips)
      target[rng() % target.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    Bytes output;
    const DecodeStatus status = test::DecodeAll(damaged, output);
    EXPECT_TRUE(status != DecodeStatus::kBadRawLength && status != DecodeStatus::kBadPackedLength);
    // The untouched first block always comes out whole; a stream that
    // passes gives every block.
    ASSERT_GE(output.size(), std::size_t{kBlockSize});
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + kBlockSize, output.begin()));
    if (status == DecodeStatus::kOk) {
      EXPECT_EQ(output.size(), 3u * kBlockSize);
    }
  }
}

}  // namespace
}  // namespace brevox::detail

namespace brevox::detail {
namespace {

// The encoder never writes a match longer than its distance; a stream that
// holds one is damaged, whatever the window holds.
TEST(BlockDecoderDamageTest2, MatchOverlappingItselfIsRejected) {
  struct Case {
    int symbol;
    int distance;
    DecodeStatus expected;
  };
  for (const Case& c : {Case{256, 0, DecodeStatus::kBadMatch}, Case{256, 1, DecodeStatus::kBadMatch},
                        Case{256, 2, DecodeStatus::kBadMatch}, Case{256, 3, DecodeStatus::kOk},
                        Case{273, 19, DecodeStatus::kBadMatch}, Case{273, 20, DecodeStatus::kOk}}) {
    SCOPED_TRACE(::testing::Message() << "symbol " << c.symbol << " distance " << c.distance);
    auto decoder = std::make_unique<BlockDecoder>();
    decoder->Reset();
    std::array<std::uint8_t, kBlockBufferSize> buffer{};
    BitWriter out(buffer.data());
    const SymbolModel fresh;  // the decoder's model after Reset, with its code table
    const SymbolCode& code = fresh.Code(c.symbol);
    out.PutBits(code.code, code.length);
    out.PutBits(static_cast<std::uint32_t>(c.distance), kNearDistanceBits);
    std::copy(buffer.begin(), buffer.end(), decoder->Buffer());
    const int length = c.symbol - 253;
    EXPECT_EQ(decoder->DecodeBlock(length, out.PackedLength(), false), c.expected);
  }
}

// Streams the encoder never writes, though a decoder without these checks
// would decode them: each is damage, found in the first block by a match
// before the file, and in any block by a last match past the raw length or
// a packed length the stream does not end in.
TEST(BlockDecoderDamageTest2, StreamsNoEncoderWritesAreDamage) {
  const SymbolModel fresh;  // the decoder's model after Reset, with its code table
  // "abc" as literals, then "abc" again as a match of 3 at distance 3.
  auto abc_abc = [&fresh](std::array<std::uint8_t, kBlockBufferSize>& buffer) {
    BitWriter out(buffer.data());
    for (const int symbol : {int{'a'}, int{'b'}, int{'c'}, kFirstNearShort}) {
      out.PutBits(fresh.Code(symbol).code, fresh.Code(symbol).length);
    }
    out.PutBits(3, kNearDistanceBits);
    return std::pair{out.PackedLength(), out.BitOffset()};
  };
  // "ab" as literals, then a match of 3 at distance 3: it starts before "a".
  auto ab_match = [&fresh](std::array<std::uint8_t, kBlockBufferSize>& buffer) {
    BitWriter out(buffer.data());
    for (const int symbol : {int{'a'}, int{'b'}, kFirstNearShort})
      out.PutBits(fresh.Code(symbol).code, fresh.Code(symbol).length);
    out.PutBits(3, kNearDistanceBits);
    return std::pair{out.PackedLength(), out.BitOffset()};
  };
  struct Case {
    const char* name;
    bool abc;  // which stream
    int n;
    int extra_length;  // added to the writer's packed length
    bool stray_bit;    // the last byte's top bit set
    bool first_block;
    DecodeStatus expected;
  };
  for (const Case& c : {Case{"intact", true, 6, 0, false, true, DecodeStatus::kOk},
                        Case{"last match past the raw length", true, 5, 0, false, true, DecodeStatus::kOvershoot},
                        Case{"one byte more than the stream", true, 6, 1, false, true, DecodeStatus::kUnusedPackedBits},
                        Case{"a bit set past the stream", true, 6, 0, true, true, DecodeStatus::kUnusedPackedBits},
                        Case{"one byte less than the stream", true, 6, -1, false, true, DecodeStatus::kTruncatedStream},
                        Case{"match before the file", false, 5, 0, false, true, DecodeStatus::kMatchBeforeFile},
                        Case{"the same match in a later block", false, 5, 0, false, false, DecodeStatus::kOk}}) {
    SCOPED_TRACE(c.name);
    std::array<std::uint8_t, kBlockBufferSize> buffer{};
    const auto [length, offset] = c.abc ? abc_abc(buffer) : ab_match(buffer);
    ASSERT_NE(offset, 0u) << "the last byte has unused bits";
    if (c.stray_bit) buffer[length] |= 0x80;
    auto table = std::make_unique<BlockDecoder>();
    auto plain = std::make_unique<TreeWalkDecoder>();
    table->Reset();
    plain->Reset();
    std::copy(buffer.begin(), buffer.end(), table->Buffer());
    std::copy(buffer.begin() + 1, buffer.end(), plain->PackedBytes());
    const auto packed = static_cast<std::uint32_t>(static_cast<int>(length) + c.extra_length);
    EXPECT_EQ(table->DecodeBlock(c.n, packed, c.first_block), c.expected);
    EXPECT_EQ(plain->DecodeBlock(c.n, packed, c.first_block), c.expected) << "the reference decoder agrees";
  }
}

}  // namespace
}  // namespace brevox::detail
