#include "container/scrambler.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/format_constants.h"
#include "tests/support/test_data.h"

namespace brevox::detail {
namespace {

test::Bytes Block(std::uint32_t packed_length) {
  test::Bytes buffer(packed_length + 1);
  std::iota(buffer.begin(), buffer.end(), std::uint8_t{7});
  return buffer;
}

TEST(ScrambleBlockTest, OnlyTheFirstPackedLengthMod256BytesChange) {
  struct Case {
    std::uint32_t packed_length;
    std::uint32_t changed;
  };
  for (const Case& c : {Case{1, 1}, Case{255, 255}, Case{256, 0}, Case{300, 44}, Case{512, 0}, Case{513, 1},
                        Case{kMaxPackedLength, kMaxPackedLength % 256}}) {
    SCOPED_TRACE(c.packed_length);
    const test::Bytes original = Block(c.packed_length);
    test::Bytes buffer = original;
    ScrambleBlock(buffer.data(), c.packed_length, "\x01\x02\x04\x08");
    EXPECT_EQ(buffer[0], original[0]) << "index 0 is not packed data";
    for (std::uint32_t i = 1; i <= c.packed_length; ++i) {
      ASSERT_EQ(buffer[i] != original[i], i <= c.changed) << "index " << i;
    }
    ScrambleBlock(buffer.data(), c.packed_length, "\x01\x02\x04\x08");
    EXPECT_EQ(buffer, original) << "scrambling twice restores the block";
  }
}

TEST(ScrambleBlockTest, PackedByteIMeetsKeyByteIPlusOneModKeyLength) {
  const std::string key = "\x10\x20\x30\x40";
  test::Bytes buffer(256, 0);
  ScrambleBlock(buffer.data(), 255, key);
  const std::vector<std::uint8_t> first = {buffer[1], buffer[2], buffer[3], buffer[4], buffer[5]};
  EXPECT_EQ(first, (std::vector<std::uint8_t>{0x20, 0x30, 0x40, 0x10, 0x20}));
  EXPECT_EQ(buffer[255], 0x40) << "offset 254 meets key byte 255 mod 4 = 3";

  test::Bytes one(10, 0);
  ScrambleBlock(one.data(), 9, "K");
  EXPECT_EQ(std::count(one.begin() + 1, one.end(), 'K'), 9) << "a one-byte key meets every byte";
}

TEST(ScrambleBlockTest, KeyLengthCountsModulo256) {
  // A 257-byte key behaves like its first byte alone.
  std::string long_key(257, 'x');
  long_key[0] = 'Q';
  test::Bytes a(20, 0);
  test::Bytes b(20, 0);
  ScrambleBlock(a.data(), 19, long_key);
  ScrambleBlock(b.data(), 19, "Q");
  EXPECT_EQ(a, b);
}

TEST(ScrambleBlockTest, KeysWithoutAUsableByteAreRefused) {
  for (const std::string& key : {std::string(), std::string(256, 'k'), std::string(512, 'k')}) {
    EXPECT_FALSE(IsUsableKey(key)) << key.size();
    test::Bytes buffer(10, 0);
    EXPECT_THROW(ScrambleBlock(buffer.data(), 9, key), std::invalid_argument);
  }
  EXPECT_TRUE(IsUsableKey(std::string(255, 'k')));
  EXPECT_TRUE(IsUsableKey(std::string(257, 'k')));
}

}  // namespace
}  // namespace brevox::detail
