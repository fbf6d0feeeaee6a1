#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "engine/format_constants.h"
#include "engine/reference/bit_reader.h"
#include "engine/reference/bit_writer.h"

namespace brevox::detail {
namespace {

using Buffer = std::array<std::uint8_t, kBlockBufferSize>;

TEST(BitWriterTest, PackedLengthAndOffsetAfterWrites) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, int>> writes;
    std::uint32_t packed_length;
    std::uint32_t offset;
    std::vector<std::uint8_t> bytes;  // buffer from index 1
  };
  const std::vector<Case> cases = {
      {"nothing written", {}, 1, 0, {0}},
      {"8 bits at offset 0", {{0xA5, 8}}, 2, 0, {0xA5, 0}},
      {"16 bits", {{0xBEEF, 16}}, 3, 0, {0xEF, 0xBE, 0}},
      {"9 bits is 8 then 1", {{0x1FF, 9}}, 2, 1, {0xFF, 0x01}},
      {"32 bits", {{0x12345678u, 32}}, 5, 0, {0x78, 0x56, 0x34, 0x12, 0}},
      {"bits fill low end first", {{1, 1}, {0, 1}, {3, 2}}, 1, 4, {0x0D}},
      {"field straddles a byte", {{0x3, 3}, {0x3F, 6}}, 2, 1, {0xFB, 0x01}},
      {"one-byte literal code", {{0x020, 9}}, 2, 1, {0x20, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer buffer{};
    BitWriter out(buffer.data());
    for (const auto& [value, width] : c.writes) out.PutBits(value, width);
    EXPECT_EQ(out.PackedLength(), c.packed_length);
    EXPECT_EQ(out.BitOffset(), c.offset);
    EXPECT_EQ(buffer[0], 0) << "index 0 is never used";
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      EXPECT_EQ(buffer[i + 1], c.bytes[i]) << "index " << i + 1;
    }
  }
}

TEST(BitReaderTest, GetBitsAtByteBoundaries) {
  Buffer buffer{};
  buffer[1] = 0b1011'0110;
  buffer[2] = 0b0000'0011;
  BitReader in(buffer.data(), 2);
  EXPECT_EQ(in.GetBits(3), 0b110u);
  EXPECT_EQ(in.GetBits(5), 0b10110u);  // ends exactly on the boundary
  EXPECT_EQ(in.ByteIndex(), 2u);
  EXPECT_EQ(in.BitOffset(), 0u);
  EXPECT_EQ(in.GetBit(), 1u);
  EXPECT_EQ(in.GetBit(), 1u);
  EXPECT_EQ(in.GetBits(6), 0u);
  EXPECT_FALSE(in.Overrun());
}

TEST(BitPackingTest, RandomFieldsRoundTripThroughEightBitReads) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 50; ++round) {
    Buffer buffer{};
    BitWriter out(buffer.data());
    std::vector<std::pair<std::uint32_t, int>> fields;
    std::uint32_t total_bits = 0;
    while (total_bits < 20000) {
      const int width = static_cast<int>(rng() % 32) + 1;
      const std::uint32_t value = width == 32 ? rng() : rng() & ((1u << width) - 1u);
      out.PutBits(value, width);
      fields.emplace_back(value, width);
      total_bits += static_cast<std::uint32_t>(width);
    }
    EXPECT_EQ(out.PackedLength(), total_bits / 8 + 1);

    BitReader in(buffer.data(), out.PackedLength());
    for (const auto& [value, width] : fields) {
      std::uint32_t got = 0;
      int have = 0;
      while (have < width) {
        // Alternate single-bit reads and reads of up to 8 bits.
        const int step = std::min<int>(width - have, static_cast<int>(rng() % 9));
        if (step == 0) {
          got |= static_cast<std::uint32_t>(in.GetBit()) << have;
          ++have;
        } else {
          got |= static_cast<std::uint32_t>(in.GetBits(step)) << have;
          have += step;
        }
      }
      ASSERT_EQ(got, value) << "width " << width;
    }
    EXPECT_FALSE(in.Overrun());
  }
}

TEST(BitReaderTest, ReadingPastPackedLengthIsFlaggedNotPerformed) {
  Buffer buffer{};
  buffer.fill(0xFF);  // bytes beyond the packed length must not be seen
  buffer[1] = 0x0F;
  BitReader in(buffer.data(), 1);
  EXPECT_EQ(in.GetBits(8), 0x0Fu);
  EXPECT_FALSE(in.Overrun()) << "ending exactly on the last byte is fine";
  EXPECT_EQ(in.GetBits(4), 0u);
  EXPECT_TRUE(in.Overrun());

  BitReader straddle(buffer.data(), 1);
  straddle.GetBits(6);
  EXPECT_EQ(straddle.GetBits(4), 0u) << "high bits come from beyond the block";
  EXPECT_TRUE(straddle.Overrun());

  BitReader bits(buffer.data(), 1);
  for (int i = 0; i < 8; ++i) bits.GetBit();
  EXPECT_FALSE(bits.Overrun());
  EXPECT_EQ(bits.GetBit(), 0u);
  EXPECT_TRUE(bits.Overrun());
}

}  // namespace
}  // namespace brevox::detail
