#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "tests/support/block_codec.h"
#include "tests/support/test_data.h"
#include "tests/support/token_trace.h"

namespace brevox::detail {
namespace {

using test::Bytes;

void ExpectRoundTrip(const Bytes& input) {
  const auto blocks = test::EncodeAll(input);
  ASSERT_EQ(blocks.size(), (input.size() + kBlockSize - 1) / kBlockSize);
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) ASSERT_EQ(blocks[i].raw_length, kBlockSize);
  for (const auto& block : blocks) ASSERT_LE(block.packed.size(), std::size_t{kMaxPackedLength});
  Bytes output;
  ASSERT_EQ(test::DecodeAll(blocks, output), DecodeStatus::kOk);
  ASSERT_EQ(output.size(), input.size());
  EXPECT_TRUE(output == input) << "decoded bytes differ";
}

TEST(BlockRoundTripTest, SampleFiles) {
  const auto files = test::SampleFiles();
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    ExpectRoundTrip(test::ReadWholeFile(file));
  }
}

TEST(BlockRoundTripTest, GeneratedInputsOfEdgeSizes) {
  struct Pattern {
    const char* name;
    Bytes (*make)(std::size_t size);
  };
  const std::vector<Pattern> patterns = {
      {"random bytes", [](std::size_t n) { return test::RandomBytes(n, 256, 1); }},
      {"all equal", [](std::size_t n) { return Bytes(n, 0x5A); }},
      {"all zero", [](std::size_t n) { return Bytes(n, 0); }},
      {"two values", [](std::size_t n) { return test::RandomBytes(n, 2, 2); }},
      {"acgt", [](std::size_t n) { return test::RandomText(n, "ACGT", 3); }},
      {"short period",
       [](std::size_t n) {
         Bytes b(n);
         for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>("abcde"[i % 5]);
         return b;
       }},
  };
  for (const Pattern& p : patterns) {
    for (std::size_t size : {1u, 2u, 3u, 4u, 8702u, 8703u, 8704u, 17406u, 17407u, 40000u}) {
      SCOPED_TRACE(::testing::Message() << p.name << ", " << size << " bytes");
      ExpectRoundTrip(p.make(size));
    }
  }
}

// Long literal runs after the model has been trained on a few symbols push
// literal codes towards their longest, the case the enlarged buffer is for.
TEST(BlockRoundTripTest, BlockOfLongLiteralCodesFitsTheBuffer) {
  Bytes input;
  // Twelve blocks of one value train the model hard on a few match symbols.
  input.insert(input.end(), 12 * kBlockSize, 0);
  Bytes noise = test::RandomBytes(2 * kBlockSize, 256, 5);
  input.insert(input.end(), noise.begin(), noise.end());
  const auto blocks = test::EncodeAll(input);
  std::size_t largest = 0;
  for (const auto& b : blocks) largest = std::max(largest, b.packed.size());
  EXPECT_GT(largest, std::size_t{kBlockSize}) << "literals should cost more than 8 bits here";
  Bytes output;
  ASSERT_EQ(test::DecodeAll(blocks, output), DecodeStatus::kOk);
  EXPECT_TRUE(output == input);
}

// Every block's tokens cover exactly its raw length: the encoder never emits
// a match past the block's last byte.
TEST(BlockRoundTripTest, EncoderTokensEndExactlyAtTheBlockEnd) {
  const Bytes input = test::ReadSampleFile("alice29.txt");
  ASSERT_FALSE(input.empty());
  const auto blocks = test::EncodeAll(input);
  SymbolModel model;
  for (const auto& block : blocks) {
    Bytes buffer(block.packed.size() + 1);
    std::copy(block.packed.begin(), block.packed.end(), buffer.begin() + 1);
    const auto tokens =
        test::TraceTokens(model, buffer.data(), static_cast<std::uint32_t>(block.packed.size()), block.raw_length);
    const int covered =
        std::accumulate(tokens.begin(), tokens.end(), 0, [](int sum, const test::Token& t) { return sum + t.length; });
    ASSERT_EQ(covered, block.raw_length);
  }
}

// A literal-only block reads exactly one code per byte and the decoder's
// model ends where the encoder's did.
TEST(BlockRoundTripTest, DecoderModelFollowsEncoderModel) {
  const Bytes input = test::RandomBytes(3 * kBlockSize + 17, 256, 9);
  auto encoder = std::make_unique<BlockEncoder>();
  auto decoder = std::make_unique<BlockDecoder>();
  encoder->Reset();
  decoder->Reset();
  for (std::size_t done = 0; done < input.size();) {
    const int n = static_cast<int>(std::min<std::size_t>(kBlockSize, input.size() - done));
    std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(done), n, encoder->Window().CurrentBlock());
    const std::uint32_t packed = encoder->EncodeBlock(n, done == 0);
    std::copy_n(encoder->PackedBytes(), packed, decoder->PackedBytes());
    ASSERT_EQ(decoder->DecodeBlock(n, packed, done == 0), DecodeStatus::kOk);
    EXPECT_EQ(decoder->Model().CodedCount(), encoder->Model().CodedCount());
    EXPECT_EQ(decoder->Model().Generation(), encoder->Model().Generation());
    encoder->Window().ShiftBlock(n);
    decoder->Window().ShiftBlock(n);
    done += static_cast<std::size_t>(n);
  }
}

TEST(BlockRoundTripTest, LiteralOnlyBlockReadsOneCodePerByte) {
  // Byte pairs (j / 256, j % 256): no three-byte string occurs twice, so the
  // encoder finds no match at all.
  Bytes input;
  for (int j = 0; input.size() < kBlockSize; ++j) {
    input.push_back(static_cast<std::uint8_t>(j / 256));
    input.push_back(static_cast<std::uint8_t>(j % 256));
  }
  input.resize(kBlockSize);
  const auto blocks = test::EncodeAll(input);
  auto decoder = std::make_unique<BlockDecoder>();
  decoder->Reset();
  std::copy(blocks[0].packed.begin(), blocks[0].packed.end(), decoder->PackedBytes());
  ASSERT_EQ(decoder->DecodeBlock(kBlockSize, static_cast<std::uint32_t>(blocks[0].packed.size()), true),
            DecodeStatus::kOk);
  EXPECT_EQ(decoder->Model().CodedCount(), std::uint32_t{kBlockSize});
  EXPECT_TRUE(std::equal(input.begin(), input.end(), decoder->Window().CurrentBlock()));
}

}  // namespace
}  // namespace brevox::detail
