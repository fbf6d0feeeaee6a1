#include "engine/block_decoder.h"
#include "engine/reference/bit_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/block_codec.h"
#include "tests/support/test_data.h"

namespace brevox {
namespace {

using test::Bytes;

class BlockDecoderDamageTest : public ::testing::Test {
 protected:
  DecodeStatus Decode(const Bytes& packed, int n, std::uint32_t packed_length) {
    decoder_->Reset();
    std::memcpy(decoder_->PackedBytes(), packed.data(),
                std::min<std::size_t>(packed.size(), kMaxPackedLength));
    return decoder_->DecodeBlock(n, packed_length);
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
      {"packed length beyond the buffer", 5000, kMaxPackedLength + 1,
       DecodeStatus::kBadPackedLength},
      {"packed length 65535", 5000, 65535, DecodeStatus::kBadPackedLength},
      {"cut to half", 5000, p / 2, DecodeStatus::kTruncatedStream},
      {"cut by two bytes", 5000, p - 2, DecodeStatus::kTruncatedStream},
      {"more bytes claimed than the stream needs", 4000, p, DecodeStatus::kOk},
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
  int truncated = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::uint32_t length = rng() % 64 + 1 + (round % 10 == 0 ? rng() % 30000 : 0);
    Bytes packed(length);
    for (auto& b : packed) b = static_cast<std::uint8_t>(rng());
    const int n = static_cast<int>(rng() % kBlockSize) + 1;
    const DecodeStatus status = Decode(packed, n, length);
    ASSERT_TRUE(status == DecodeStatus::kOk || status == DecodeStatus::kTruncatedStream ||
                status == DecodeStatus::kBadMatch);
    (status == DecodeStatus::kOk ? ok : truncated) += 1;
  }
  EXPECT_GT(truncated, 0);
}

TEST_F(BlockDecoderDamageTest, FlippedBitsInALaterBlockStayInBounds) {
  const Bytes input = test::ReadSampleFile("html");
  ASSERT_GT(input.size(), 3u * kBlockSize);
  auto blocks = test::EncodeAll(Bytes(input.begin(), input.begin() + 3 * kBlockSize));
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    auto damaged = blocks;
    Bytes& target = damaged[1 + rng() % 2].packed;
    for (int flips = 0; flips < 3; ++flips) target[rng() % target.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    Bytes output;
    const DecodeStatus status = test::DecodeAll(damaged, output);
    EXPECT_TRUE(status == DecodeStatus::kOk || status == DecodeStatus::kTruncatedStream ||
                status == DecodeStatus::kBadMatch);
  }
}

}  // namespace
}  // namespace brevox

namespace brevox {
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
    EXPECT_EQ(decoder->DecodeBlock(length, out.PackedLength()), c.expected);
  }
}

}  // namespace
}  // namespace brevox
