// The table-driven BlockDecoder against the bit-by-bit tree walk: same
// status on every stream, the same window on every stream the encoder
// writes, and the same model state afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/block_decoder.h"
#include "engine/reference/tree_walk_decoder.h"
#include "tests/support/block_codec.h"
#include "tests/support/test_data.h"

namespace brevox::detail {
namespace {

using test::Bytes;
using test::PackedBlock;

// Both decoders, fed the same blocks in the same order.
class DecoderPair {
 public:
  DecoderPair() {
    table_->Reset();
    plain_->Reset();
  }

  // Decodes one block with both; `bytes` goes to buffer indexes 1.. and
  // `packed_length` is what the block header would claim.
  ::testing::AssertionResult Decode(const Bytes& bytes, int n, std::uint32_t packed_length, bool compare_windows,
                                    DecodeStatus* status = nullptr) {
    const std::size_t copy = std::min<std::size_t>(bytes.size(), kMaxPackedLength);
    std::memcpy(table_->PackedBytes(), bytes.data(), copy);
    std::memcpy(plain_->PackedBytes(), bytes.data(), copy);
    const DecodeStatus got = table_->DecodeBlock(n, packed_length, first_);
    const DecodeStatus want = plain_->DecodeBlock(n, packed_length, first_);
    if (status != nullptr) *status = got;
    if (got != want) {
      return ::testing::AssertionFailure()
             << "status " << DecodeStatusText(got) << ", tree walk says " << DecodeStatusText(want);
    }
    if (table_->Model().CodedCount() != plain_->Model().CodedCount() ||
        table_->Model().Generation() != plain_->Model().Generation()) {
      return ::testing::AssertionFailure() << "models differ after the block";
    }
    // After a damaged token the two may have counted different symbols
    // (bits past the packed bytes read differently); never on a whole block.
    for (int symbol = 0; got == DecodeStatus::kOk && symbol < kSymbolCount; ++symbol) {
      if (table_->Model().Frequency(symbol) != plain_->Model().Frequency(symbol)) {
        return ::testing::AssertionFailure() << "frequency of symbol " << symbol << " differs";
      }
    }
    if (compare_windows && got == DecodeStatus::kOk) {
      const int last = kBlockSize + n;
      for (int p = 1; p <= last; ++p) {
        if (table_->Window()[p] != plain_->Window()[p]) {
          return ::testing::AssertionFailure() << "window position " << p << " differs";
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // The next block starts a file, in the same decoders.
  void Restart() {
    table_->Reset();
    plain_->Reset();
    first_ = true;
  }

  void ShiftBlock(int n) {
    first_ = false;
    table_->Window().ShiftBlock(n);
    plain_->Window().ShiftBlock(n);
  }

  BlockDecoder& Table() { return *table_; }

 private:
  std::unique_ptr<BlockDecoder> table_ = std::make_unique<BlockDecoder>();
  std::unique_ptr<TreeWalkDecoder> plain_ = std::make_unique<TreeWalkDecoder>();
  bool first_ = true;  // the next block is a file's first
};

void ExpectSameDecoding(const Bytes& input, DecoderPair& pair) {
  const auto blocks = test::EncodeAll(input);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const PackedBlock& b = blocks[i];
    ASSERT_TRUE(pair.Decode(b.packed, b.raw_length, static_cast<std::uint32_t>(b.packed.size()), true))
        << "block " << i;
    pair.ShiftBlock(b.raw_length);
  }
}

void ExpectSameDecoding(const Bytes& input) {
  DecoderPair pair;
  ExpectSameDecoding(input, pair);
}

TEST(BlockDecoderDifferentialTest, SameWindowsOnEncodedStreams) {
  for (const auto& file : test::SampleFiles()) {
    SCOPED_TRACE(file.filename().string());
    const Bytes bytes = test::ReadWholeFile(file);
    ExpectSameDecoding(
        Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 100000))));
  }
  // Long literal codes (past the table's bits) after a model trained on
  // runs, and the generated extremes.
  Bytes trained(6 * kBlockSize, 0);
  const Bytes noise = test::RandomBytes(2 * kBlockSize, 256, 41);
  trained.insert(trained.end(), noise.begin(), noise.end());
  ExpectSameDecoding(trained);
  for (std::size_t size : {1u, 2u, 3u, 8703u, 8704u, 30000u}) {
    ExpectSameDecoding(test::RandomText(size, "ACGT", 42));
    ExpectSameDecoding(Bytes(size, 'q'));
    ExpectSameDecoding(test::RandomBytes(size, 256, 43));
  }
}

// Cut and corrupted encoder output, and streams of random bytes: the status
// and the model state must match (windows may differ where a damaged match
// overlaps itself; only valid streams promise identical windows). Text and
// bytes that do not compress take the decoder's two paths (token by token,
// literal run by literal run); each must end damaged streams alike.
TEST(BlockDecoderDifferentialTest, SameStatusOnDamagedAndRandomStreams) {
  const Bytes text = test::ReadSampleFile("lcet10.txt");
  std::mt19937 rng(51);
  const struct {
    const char* name;
    Bytes input;
    bool literal_runs;
  } kInputs[] = {{"text", Bytes(text.begin(), text.begin() + 3 * kBlockSize), false},
                 {"random bytes", test::RandomBytes(3 * kBlockSize, 256, 52), true}};
  for (const auto& [name, input, literal_runs] : kInputs) {
    SCOPED_TRACE(name);
    const auto blocks = test::EncodeAll(input);
    for (const PackedBlock& b : blocks) {
      ASSERT_EQ(TakesLiteralRuns(b.raw_length, static_cast<std::uint32_t>(b.packed.size())), literal_runs);
    }
    int truncated = 0;
    for (int round = 0; round < 300; ++round) {
      DecoderPair pair;
      for (std::size_t i = 0; i < blocks.size(); ++i) {
        Bytes packed = blocks[i].packed;
        auto length = static_cast<std::uint32_t>(packed.size());
        switch (round % 3) {
          case 0: length = 1 + static_cast<std::uint32_t>(rng() % length); break;  // cut
          case 1: packed[rng() % packed.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
          default: break;  // intact; an earlier damaged block already differs
        }
        DecodeStatus status;
        ASSERT_TRUE(pair.Decode(packed, blocks[i].raw_length, length, round % 3 == 2, &status))
            << "round " << round << ", block " << i;
        if (status != DecodeStatus::kOk) {
          ++truncated;
          break;
        }
        pair.ShiftBlock(blocks[i].raw_length);
      }
    }
    EXPECT_GT(truncated, 50);
  }

  for (int round = 0; round < 400; ++round) {
    DecoderPair pair;
    const std::uint32_t length = 1 + rng() % (round % 8 == 0 ? 20000 : 200);
    Bytes packed(length);
    for (auto& b : packed) b = static_cast<std::uint8_t>(rng());
    const int n = 1 + static_cast<int>(rng() % kBlockSize);
    ASSERT_TRUE(pair.Decode(packed, n, length, false)) << "round " << round;
  }
}

// One decoder for file after file: each starts from a zero window and reads
// its first symbols by walking the tree, whatever table and window bytes
// the file before left.
TEST(BlockDecoderDifferentialTest, FileAfterFileInTheSameDecoder) {
  const Bytes text = test::ReadSampleFile("lcet10.txt");
  const Bytes long_text(text.begin(), text.begin() + 5 * kBlockSize);
  const std::vector<Bytes> files = {long_text, Bytes{'a'}, test::RandomBytes(2 * kBlockSize + 9, 256, 61),
                                    test::RandomText(300, "ACGT", 62), long_text};
  DecoderPair pair;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "file " << i);
    pair.Restart();
    for (int p = 1; p <= kWindowLast; ++p) ASSERT_EQ(pair.Table().Window()[p], 0) << "window position " << p;
    ExpectSameDecoding(files[i], pair);
  }
}

// The check value of a one-byte first block reads window position 8705,
// which must still hold the zero of the cleared window.
TEST(BlockDecoderDifferentialTest, OneByteFirstBlockLeavesTheNextPositionZero) {
  for (int byte : {0x00, 0x41, 0xFF}) {
    SCOPED_TRACE(byte);
    const auto blocks = test::EncodeAll(Bytes{static_cast<std::uint8_t>(byte)});
    auto decoder = std::make_unique<BlockDecoder>();
    decoder->Reset();
    std::memcpy(decoder->PackedBytes(), blocks[0].packed.data(), blocks[0].packed.size());
    ASSERT_EQ(decoder->DecodeBlock(1, static_cast<std::uint32_t>(blocks[0].packed.size()), true), DecodeStatus::kOk);
    EXPECT_EQ(decoder->Window()[kBlockStart], byte);
    EXPECT_EQ(decoder->Window()[kBlockStart + 1], 0);
  }
}

}  // namespace
}  // namespace brevox::detail
