// The content check record: written after the last block, read back by the
// plainest reader of the format as nothing at all, checked by ours; every
// way it can be damaged is damage; valid files never trip a check.
#include <brevox/brevox.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "container/bvx_reader.h"
#include "container/errors.h"
#include "container/file_operations.h"
#include "container/operation_rules.h"
#include "container/platform/files.h"
#include "tests/support/bvx_file.h"
#include "tests/support/literal_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"
#include "tests/support/test_host.h"

namespace brevox::detail {
namespace {

using test::BvxFile;
using test::Bytes;

Bytes Compress(const Bytes& data, const std::string& key, bool check) {
  CompressOptions options;
  options.scramble = !key.empty();
  options.password = key;
  options.content_check = check;
  return CompressMemory(data, "original", 1600000000, options);
}

// What our reader makes of a file, strictly or salvaging.
struct Reading {
  Bytes bytes;
  std::string error;  // the DamagedFileError's text
  bool has_check = false;
  std::optional<Damage> damage;
};

Reading ReadWithReader(const Bytes& file, const std::string& key, bool salvage) {
  Reading result;
  MemorySource source(file);
  BvxReader reader(source, "x.bvx");
  if (salvage) reader.Salvage();
  try {
    const OpenedBvx opened = OpenBvx(reader, TextPolicy(), [&key](std::uint8_t) { return key; });
    EXPECT_FALSE(opened.refusal);
    MemorySink sink;
    EXPECT_FALSE(DecodeAllBlocks(reader, opened.keys, [&]() -> ByteSink& { return sink; }));
    result.bytes = sink.Bytes();
    result.has_check = reader.HasContentCheck();
    result.damage = reader.FirstDamage();
  } catch (const DamagedFileError& e) {
    result.error = e.what();
  }
  return result;
}

// Keys: none, a common one, one byte, and a length whose remainder mod 256
// is 1.
const std::vector<std::string> kKeys = {"", "secret", "k", std::string(257, 'Z')};

TEST(ContentCheckTest, EveryReaderOfTheFormatReadsCheckedFiles) {
  std::vector<std::pair<std::string, Bytes>> inputs;
  for (const auto& file : test::SampleFiles()) inputs.emplace_back(file.filename().string(), test::ReadWholeFile(file));
  for (const std::size_t size : {1u, 2u, 8702u, 8703u, 8704u, 17406u, 40000u}) {
    inputs.emplace_back("random " + std::to_string(size),
                        test::RandomBytes(size, 256, static_cast<std::uint32_t>(size)));
  }
  for (const auto& [name, data] : inputs) {
    for (const std::string& key : kKeys) {
      SCOPED_TRACE(name + ", key of " + std::to_string(key.size()) + " bytes");
      const Bytes checked = Compress(data, key, true);
      const Bytes legacy = Compress(data, key, false);
      ASSERT_EQ(checked.size(), legacy.size() + 16);
      EXPECT_TRUE(std::equal(legacy.begin(), legacy.end(), checked.begin())) << "the record only follows";
      EXPECT_EQ(BvxFile::Parse(checked).records.back().raw_length, 0u);
      EXPECT_TRUE(test::ReadLiterally(checked, key) == data) << "a reader that knows nothing of the record";
      const Reading ours = ReadWithReader(checked, key, false);
      EXPECT_EQ(ours.error, "");
      EXPECT_TRUE(ours.bytes == data);
      EXPECT_TRUE(ours.has_check);
      EXPECT_FALSE(ReadWithReader(legacy, key, false).has_check);
    }
  }
}

// Each way the record can be damaged or misplaced, in a plain and in a
// scrambled file: the strict reading refuses with its reason; salvaging
// keeps the blocks before it decoded (the record holds no data) and says
// so.
TEST(ContentCheckTest, DamagedRecordsAreDamage) {
  const Bytes data = test::RandomText(3 * kBlockSize - 100, "abcdefghij", 7);
  struct Case {
    const char* name;
    std::function<Bytes(BvxFile&)> damage;  // the damaged file from the parsed valid one
    std::string reason;
  };
  // The parsed file changed by `change`, written back.
  auto changed = [](auto change) {
    return [change](BvxFile& f) {
      change(f);
      return f.Serialize();
    };
  };
  const std::vector<Case> cases = {
      {"record cut short",
       [](BvxFile& f) {
         Bytes bytes = f.Serialize();
         bytes.resize(bytes.size() - 5);
         return bytes;
       },
       "the content check is cut short"},
      {"tag changed", changed([](BvxFile& f) { f.records.back().packed[1] ^= 0x20; }),
       "a record of raw length 0 is not a content check"},
      {"packed length 11", changed([](BvxFile& f) {
         f.records.back().packed.pop_back();
         f.records.back().packed_length = 11;
       }),
       "a record of raw length 0 is not a content check"},
      {"packed length 13", changed([](BvxFile& f) {
         f.records.back().packed.push_back(0);
         f.records.back().packed_length = 13;
       }),
       "a record of raw length 0 is not a content check"},
      {"record before the last block", changed([](BvxFile& f) { std::swap(f.records[2], f.records[3]); }),
       "data follows the content check"},
      {"a byte after the record",
       [](BvxFile& f) {
         Bytes bytes = f.Serialize();
         bytes.push_back(0);
         return bytes;
       },
       "data follows the content check"},
      {"hash changed", changed([](BvxFile& f) { f.records.back().packed[11] ^= 0x01; }), "the content check failed"},
  };
  for (const std::string& key : {std::string(), std::string("secret")}) {
    const Bytes valid = Compress(data, key, true);
    ASSERT_EQ(BvxFile::Parse(valid).records.size(), 4u);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (key.empty() ? "" : ", scrambled"));
      BvxFile parsed = BvxFile::Parse(valid);
      const Bytes file = c.damage(parsed);
      const Reading strict = ReadWithReader(file, key, false);
      EXPECT_EQ(strict.error, "Damaged compressed file x.bvx: " + c.reason);
      const Reading salvaged = ReadWithReader(file, key, true);
      EXPECT_EQ(salvaged.error, "");
      ASSERT_TRUE(salvaged.damage.has_value());
      EXPECT_EQ(salvaged.damage->reason, c.reason);
      // What salvaging keeps: every block, but none after a misplaced record.
      const std::size_t kept = std::string(c.name) == "record before the last block" ? 2 * kBlockSize : data.size();
      EXPECT_TRUE(salvaged.bytes == Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(kept)));
    }
  }
}

// A block flipped in a later block that still decodes: only the record
// tells. Both the library and the window program's operation refuse, and
// the window program leaves the target and the .bvx alone.
TEST(ContentCheckTest, DamageThatDecodesIsCaughtByTheRecord) {
  const Bytes data = test::RandomText(2 * kBlockSize + 500, "ab", 9);
  const Bytes valid = Compress(data, "", true);
  std::mt19937 rng(11);
  int caught = 0;
  for (int round = 0; round < 200 && caught < 5; ++round) {
    BvxFile parsed = BvxFile::Parse(valid);
    Bytes& block = parsed.records[1].packed;
    block[rng() % block.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    Bytes file = parsed.Serialize();
    if (test::ReadLiterally(file) == data) continue;  // the flip changed nothing decoded
    EXPECT_THROW(DecompressMemory(file), Error);
    const Reading strict = ReadWithReader(file, "", false);
    if (strict.error != "Damaged compressed file x.bvx: the content check failed") continue;
    ++caught;

    test::TempDir dir;
    test::TestHost host;
    host.SetTargetDirectory(dir.Path().string() + "/");
    dir.Write("original", "an older version");
    test::SetLocalMtime(dir / "original", 2000, 1, 1);
    dir.Write("x.bvx", file);
    const auto before = dir.Snapshot();
    EXPECT_THROW(DecompressFile(dir / "x.bvx", host), DamagedFileError);
    EXPECT_EQ(dir.Snapshot(), before);
  }
  EXPECT_EQ(caught, 5) << "damage that only the record finds";
}

// No valid file trips any check: random sizes from 1 byte up, data of every
// kind of compressibility, scrambled or not, with the record or without.
TEST(ContentCheckTest, ValidFilesNeverRaiseAFalseAlarm) {
  std::mt19937 rng(23);
  for (int round = 0; round < 60; ++round) {
    const std::size_t size = round < 10 ? static_cast<std::size_t>(round + 1) : 1 + rng() % 100000;
    const unsigned alphabet = std::vector<unsigned>{1, 2, 4, 16, 256}[rng() % 5];
    const Bytes data = test::RandomBytes(size, alphabet, static_cast<std::uint32_t>(rng()));
    const std::string& key = kKeys[rng() % kKeys.size()];
    const bool check = rng() % 2 == 0;
    SCOPED_TRACE(::testing::Message() << size << " bytes of " << alphabet << " values, key " << key.size()
                                      << (check ? ", checked" : ""));
    const Bytes file = Compress(data, key, check);
    const Reading strict = ReadWithReader(file, key, false);
    EXPECT_EQ(strict.error, "");
    EXPECT_TRUE(strict.bytes == data);
    EXPECT_FALSE(ReadWithReader(file, key, true).damage);
  }
}

}  // namespace
}  // namespace brevox::detail

namespace brevox::detail {
namespace {

// Passing over the records of a file on disk (what `bvx -l` shows as
// "whole file" or "first block"): the answer is the record's presence, for
// one block, a full block, and files of many blocks, well over one read of
// the file, plain and scrambled.
TEST(ContentCheckTest, PassingOverTheRecordsFindsTheRecord) {
  test::TempDir dir;
  for (const std::size_t size : {std::size_t{1}, std::size_t{8703}, std::size_t{300000}}) {
    const Bytes data = test::RandomBytes(size, 256, static_cast<std::uint32_t>(size));
    for (const std::string& key : {std::string(), std::string("secret")}) {
      for (const bool check : {true, false}) {
        SCOPED_TRACE(::testing::Message() << size << " bytes, key '" << key << "', check " << check);
        const std::string path = dir.Write("f.bvx", Compress(data, key, check));
        InputFile file(path);
        BvxReader reader(file, path);
        ASSERT_FALSE(OpenBvx(reader, TextPolicy(), nullptr).refusal);
        EXPECT_EQ(reader.EndsWithContentCheck(), check);
      }
    }
  }
}

}  // namespace
}  // namespace brevox::detail
