// The SSE2 scans must give exactly the portable versions' results; the
// match finder's choices (and so the bit stream) depend on them.
#include "engine/byte_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/test_data.h"

namespace brevox::detail {
namespace {

// Lengths around the chunk sizes (16 bytes, 8 entries).
constexpr std::size_t kLengths[] = {0, 1, 7, 15, 16, 17, 31, 32, 33, 64, 100};

TEST(ByteScanTest, PortableParityCountsOccurrences) {
  const std::vector<std::uint8_t> bytes = {5, 1, 5, 5, 9, 1};
  EXPECT_EQ(scan::portable::CountParity(bytes.data(), bytes.size(), 5), 1u);
  EXPECT_EQ(scan::portable::CountParity(bytes.data(), bytes.size(), 1), 0u);
  EXPECT_EQ(scan::portable::CountParity(bytes.data(), bytes.size(), 7), 0u);
  EXPECT_EQ(scan::portable::CountParity(bytes.data(), 3, 5), 0u);
}

TEST(ByteScanTest, PortableSubtractionSaturatesAtZero) {
  std::vector<std::uint16_t> entries = {0, 1, 100, 17406, 17407, 26109, 65535};
  scan::portable::SubtractSaturating(entries.data(), entries.data(), entries.size(), 17406);
  EXPECT_EQ(entries, (std::vector<std::uint16_t>{0, 0, 0, 0, 1, 8703, 48129}));
}

#if defined(__SSE2__)
TEST(ByteScanTest, Sse2ParityAgreesWithPortableOne) {
  // Few distinct values, so every value occurs often and at odd counts too.
  const test::Bytes bytes = test::RandomBytes(256, 4, 17);
  for (std::size_t start = 0; start < 16; ++start) {
    for (const std::size_t length : kLengths) {
      for (std::uint8_t value = 0; value < 5; ++value) {
        SCOPED_TRACE(::testing::Message() << "start " << start << " length " << length << " value " << int{value});
        const std::uint8_t* p = bytes.data() + start;
        EXPECT_EQ(scan::sse2::CountParity(p, length, value), scan::portable::CountParity(p, length, value));
      }
    }
  }
}

TEST(ByteScanTest, Sse2SubtractionAgreesWithPortableOne) {
  const test::Bytes noise = test::RandomBytes(2 * 200, 256, 23);
  std::vector<std::uint16_t> entries(200);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i] = static_cast<std::uint16_t>(noise[2 * i] | noise[2 * i + 1] << 8);
  }
  for (const std::size_t length : kLengths) {
    for (const std::uint16_t amount :
         {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{17406}, std::uint16_t{65535}}) {
      SCOPED_TRACE(::testing::Message() << "length " << length << " amount " << amount);
      std::vector<std::uint16_t> portable(entries.size(), 7);
      std::vector<std::uint16_t> sse2(entries.size(), 7);
      scan::portable::SubtractSaturating(entries.data() + 3, portable.data() + 1, length, amount);
      scan::sse2::SubtractSaturating(entries.data() + 3, sse2.data() + 1, length, amount);
      EXPECT_EQ(sse2, portable);
    }
  }
}
#endif

}  // namespace
}  // namespace brevox::detail
