#include "container/container_format.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "container/dos_time.h"
#include "tests/support/test_data.h"

namespace brevox::detail {
namespace {

std::uint32_t ChecksumOf(const test::Bytes& block) {
  auto window = std::make_unique<HistoryWindow>();
  std::copy(block.begin(), block.end(), window->CurrentBlock());
  return BlockChecksum(*window, static_cast<int>(block.size()));
}

TEST(BlockChecksumTest, Cases) {
  struct Case {
    const char* name;
    test::Bytes block;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"one byte 0x41 meets the zeroed window", {0x41}, 0x20800041},
      {"terms are added: 0x80 then 0x01 carry into bit 8", {0x80, 0x01, 0x00, 0x00}, 0x00000101},
      {"two bytes are each used twice", {0x01, 0x02}, (0x01u + (0x02u << 7) + (0x01u << 15) + (0x02u << 23)) | 1},
      {"high bytes wrap in 32 bits",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       (0xFFu + (0xFFu << 7) + (0xFFu << 15) + (0xFFu << 23)) | 1},
      {"zero block is never stored as 0", {0x00, 0x00, 0x00}, 0x00000001},
      {"middle bytes do not count",
       {0x10, 0x20, 0x99, 0x99, 0x30, 0x40},
       (0x10u + (0x20u << 7) + (0x30u << 15) + (0x40u << 23)) | 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChecksumOf(c.block), c.expected);
  }
}

TEST(ContainerHeaderTest, EncodesFieldsLittleEndian) {
  const auto bytes = EncodeHeader({0x01, 0x01020304, 0xA1B2C3D4, "a.txt"});
  const test::Bytes expected = {'B',  'r',  0x01, 0x04, 0x03, 0x02, 0x01, 0xD4, 0xC3,
                                0xB2, 0xA1, 0x05, 'a',  '.',  't',  'x',  't'};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(EncodeHeader({0, 1, 0, std::string(255, 'n')}).size(), 12u + 255u);
}

TEST(StoredNameTest, NamesThatAreNotPlainFileNames) {
  struct Case {
    std::string name;
    bool unsafe;
  };
  const std::vector<Case> cases = {
      {"", true},
      {".", true},
      {"..", true},
      {"a/b", true},
      {"/etc", true},
      {"../x", true},
      {std::string("a\0b", 3), true},
      {"a.txt", false},
      {"...", false},
      {".hidden", false},
      {"with space", false},
      {"back\\slash", false},
      {"\xE9t\xE9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsUnsafeStoredName(c.name), c.unsafe) << "'" << c.name << "'";
  }
}

TEST(DosDateTimeTest, LocalTimesPackAndClampToTheFormatsRange) {
  std::tm local{};
  local.tm_year = 2021 - 1900;
  local.tm_mon = 2;  // March
  local.tm_mday = 14;
  local.tm_hour = 15;
  local.tm_min = 9;
  local.tm_sec = 27;
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  const DosDateTime dos = ToDosDateTime(t);
  EXPECT_EQ(dos >> 16, ((2021u - 1980u) << 9) | (3u << 5) | 14u);
  EXPECT_EQ(dos & 0xFFFF, (15u << 11) | (9u << 5) | 13u) << "seconds are halved, rounded down";
  EXPECT_EQ(FromDosDateTime(dos), t - 1);

  EXPECT_EQ(ToDosDateTime(0), kEarliestDosDateTime) << "1970 is before the format's first year";
  EXPECT_EQ(ToDosDateTime(-100000), kEarliestDosDateTime);
  EXPECT_EQ(ToDosDateTime(std::time_t{4'500'000'000}), kLatestDosDateTime) << "year 2112";
  EXPECT_GT(kLatestDosDateTime, kEarliestDosDateTime) << "date-times compare as unsigned";
  EXPECT_EQ(ToDosDateTime(FromDosDateTime(kEarliestDosDateTime)), kEarliestDosDateTime);
  EXPECT_EQ(ToDosDateTime(FromDosDateTime(kLatestDosDateTime)), kLatestDosDateTime);
}

}  // namespace
}  // namespace brevox::detail
