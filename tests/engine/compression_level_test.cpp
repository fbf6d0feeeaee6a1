// Every compression level against the format's readers: the table-driven
// decoder and the bit-by-bit one both read each level's blocks back to the
// original (which they only do for blocks within the format's limits: no
// match longer than its distance, before the file, or past its block), the
// blocks fit the first reader's buffer, and the levels of the reference
// choice write exactly the reference encoder's bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/compression_level.h"
#include "engine/reference/reference_block_encoder.h"
#include "engine/reference/tree_walk_decoder.h"
#include "tests/support/block_codec.h"
#include "tests/support/test_data.h"

namespace brevox::detail {
namespace {

using test::Bytes;

Bytes Prefix(const Bytes& bytes, std::size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, bytes.size())));
}

Bytes Repeat(const std::string& pattern, std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(pattern[i % pattern.size()]);
  return out;
}

void ExpectReadBackByEveryDecoder(const Bytes& input, int level) {
  const auto blocks = test::EncodeAll(input, level);
  ASSERT_EQ(blocks.size(), (input.size() + kBlockSize - 1) / kBlockSize);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    ASSERT_LE(blocks[i].packed.size(), std::size_t{kFirstReaderPackedLimit}) << "block " << i;
  }
  Bytes output;
  ASSERT_EQ(DecodeBlocks<BlockDecoder>(blocks, output), DecodeStatus::kOk);
  EXPECT_TRUE(output == input) << "the table-driven decoder reads other bytes";
  ASSERT_EQ(DecodeBlocks<TreeWalkDecoder>(blocks, output), DecodeStatus::kOk);
  EXPECT_TRUE(output == input) << "the bit-by-bit decoder reads other bytes";
}

// Inputs on which a parse of its own is most likely to break a rule: runs
// and periods (matches cut to their distance), repeats near the longest
// distance, block edges, data that does not compress.
std::vector<std::pair<std::string, Bytes>> Inputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  for (const auto& file : test::SampleFiles()) {
    inputs.emplace_back(file.filename().string(), Prefix(test::ReadWholeFile(file), 5 * kBlockSize));
  }
  const Bytes noise = test::RandomBytes(kBlockSize + 300, 256, 3);
  Bytes far_repeat = noise;
  far_repeat.insert(far_repeat.end(), noise.begin(), noise.end());
  inputs.emplace_back("repeat at the longest distance and beyond", far_repeat);
  inputs.emplace_back("run of one byte", Bytes(3 * kBlockSize + 7, 'a'));
  inputs.emplace_back("period 2", Repeat("ab", 2 * kBlockSize + 1));
  inputs.emplace_back("period 7", Repeat("abcdefg", 2 * kBlockSize + 100));
  inputs.emplace_back("random bytes from {0,1}", test::RandomBytes(2 * kBlockSize + 50, 2, 4));
  inputs.emplace_back("random bytes", test::RandomBytes(2 * kBlockSize + 50, 256, 5));
  for (std::size_t size : {1u, 2u, 3u, 4u, 8702u, 8703u, 8704u}) {
    inputs.emplace_back(std::to_string(size) + " bytes of text", Prefix(test::ReadSampleFile("alice29.txt"), size));
  }
  return inputs;
}

TEST(CompressionLevelTest, EveryLevelReadsBackWithEveryDecoder) {
  const auto inputs = Inputs();
  for (int level = kFastestLevel; level <= kBestLevel; ++level) {
    if (SettingsForLevel(level).parse == Parse::kReference) continue;  // compared byte for byte below
    for (const auto& [name, bytes] : inputs) {
      SCOPED_TRACE(::testing::Message() << "level " << level << ", " << name);
      ExpectReadBackByEveryDecoder(bytes, level);
    }
  }
}

TEST(CompressionLevelTest, ReferenceLevelsWriteTheReferenceEncodersBytes) {
  const Bytes input = Prefix(test::ReadSampleFile("lcet10.txt"), 3 * kBlockSize + 11);
  const auto reference = test::EncodeAll<ReferenceBlockEncoder>(input);
  for (int level = kFastestLevel; level <= kBestLevel; ++level) {
    if (SettingsForLevel(level).parse != Parse::kReference) continue;
    SCOPED_TRACE(::testing::Message() << "level " << level);
    EXPECT_TRUE(test::EncodeAll(input, level) == reference);
  }
  EXPECT_EQ(SettingsForLevel(kDefaultLevel).parse, Parse::kReference);
}

// The same input at the same level gives the same bytes every time, as with
// gzip, xz and zstd (archives made twice must compare equal). Tables of
// data with few distinct values (kppkn.gtb) crowd the hash buckets most.
TEST(CompressionLevelTest, EveryLevelWritesTheSameBytesEveryTime) {
  const Bytes table = test::ReadSampleFile("kppkn.gtb");
  const Bytes text = Prefix(test::ReadSampleFile("lcet10.txt"), 4 * kBlockSize);
  for (int level = kFastestLevel; level <= kBestLevel; ++level) {
    if (SettingsForLevel(level).parse == Parse::kReference) continue;  // the reference's bytes, above
    for (const Bytes* input : {&table, &text}) {
      SCOPED_TRACE(::testing::Message() << "level " << level << ", " << input->size() << " bytes");
      const auto first = test::EncodeAll(*input, level);
      for (int run = 0; run < 6; ++run) EXPECT_TRUE(test::EncodeAll(*input, level) == first) << "run " << run;
    }
  }
}

// One encoder through files of different levels: each file comes out as a
// fresh encoder at its level writes it, whatever the file before left in
// its tables (a file of zeros matches any position of zeros they hold,
// which the reset cleared in the window: a match before the file).
TEST(CompressionLevelTest, AnEncoderChangesLevelBetweenFiles) {
  Bytes text = Prefix(test::ReadSampleFile("alice29.txt"), 2 * kBlockSize + 99);
  // Zeros in the block before the last, where they stay indexed.
  std::fill_n(text.begin() + kBlockSize + 1000, 100, std::uint8_t{0});
  const Bytes zeros(2 * kBlockSize + 99, 0);
  auto encoder = std::make_unique<BlockEncoder>();
  for (const auto& [level, input] : std::vector<std::pair<int, Bytes>>{
           {9, text}, {1, text}, {1, zeros}, {kDefaultLevel, text}, {2, text}, {2, zeros}, {9, text}, {9, zeros}}) {
    SCOPED_TRACE(::testing::Message() << "level " << level << (input == zeros ? ", zeros" : ", text"));
    encoder->SetLevel(level);
    encoder->Reset();
    std::vector<PackedBlock> blocks;
    for (std::size_t done = 0; done < input.size();) {
      const int n = static_cast<int>(std::min<std::size_t>(kBlockSize, input.size() - done));
      std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(done), n, encoder->Window().CurrentBlock());
      const std::uint32_t packed = encoder->EncodeBlock(n, done == 0);
      blocks.push_back({n, Bytes(encoder->PackedBytes(), encoder->PackedBytes() + packed)});
      encoder->Window().ShiftBlock(n);
      done += static_cast<std::size_t>(n);
    }
    EXPECT_TRUE(blocks == test::EncodeAll(input, level));
  }
}

// The smallest level must pay off: fewer bytes than the default over the
// sample files (the benchmark measures by how much).
TEST(CompressionLevelTest, BestLevelWritesFewerBytesThanTheDefault) {
  std::size_t best = 0;
  std::size_t standard = 0;
  for (const auto& file : test::SampleFiles()) {
    const Bytes input = Prefix(test::ReadWholeFile(file), 4 * kBlockSize);
    for (const auto& b : test::EncodeAll(input, kBestLevel)) best += b.packed.size();
    for (const auto& b : test::EncodeAll(input, kDefaultLevel)) standard += b.packed.size();
  }
  EXPECT_LT(best, standard);
}

}  // namespace
}  // namespace brevox::detail
