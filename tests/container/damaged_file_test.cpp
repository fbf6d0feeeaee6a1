#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "container/errors.h"
#include "container/file_operations.h"
#include "tests/support/bvx_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"
#include "tests/support/test_host.h"

namespace brevox::detail {
namespace {

using test::BvxFile;
using test::Bytes;

// Each case damages a valid three-block file in one way, as the window
// writes it (with the content check record) and as older writers did
// (without). Whatever the damage, decompressing must end with the expected
// error or outcome, leave the directory exactly as it was (no partial or
// temporary file, the older file at the target untouched, the compressed
// file kept even though the delete option is on).
TEST(DamagedFileTest, EveryFaultEndsCleanly) {
  const Bytes original = test::RandomText(3 * 8703 - 100, "abcdefghijklmnop", 11);

  struct Case {
    const char* name;
    std::function<Bytes(BvxFile&, Bytes valid)> damage;
    bool damaged_error;  // otherwise "Checksum ERROR"
  };
  auto edit = [](std::function<void(BvxFile&)> change) {
    return [change](BvxFile& f, Bytes) {
      change(f);
      return f.Serialize();
    };
  };
  auto cut = [](std::size_t keep) {
    return [keep](BvxFile&, Bytes valid) {
      valid.resize(keep);
      return valid;
    };
  };
  const std::vector<Case> cases = {
      {"header cut inside the flags", cut(2), true},
      {"header cut inside the size", cut(5), true},
      {"name cut short", cut(12 + 2), true},
      {"check value cut short", cut(12 + 6 + 2), true},
      {"no block record at all", cut(12 + 6 + 4), true},
      {"first record header cut short", cut(12 + 6 + 4 + 3), true},
      {"first record's packed bytes cut short", cut(12 + 6 + 4 + 4 + 10), true},
      {"last record cut by one byte",
       [](BvxFile&, Bytes valid) {
         valid.pop_back();
         return valid;
       },
       true},
      {"empty name", edit([](BvxFile& f) { f.name = ""; }), true},
      {"name '.'", edit([](BvxFile& f) { f.name = "."; }), true},
      {"name '..'", edit([](BvxFile& f) { f.name = ".."; }), true},
      {"name with a slash", edit([](BvxFile& f) { f.name = "../escaped"; }), true},
      {"absolute name", edit([](BvxFile& f) { f.name = "/tmp/escaped"; }), true},
      {"name with a NUL byte", edit([](BvxFile& f) { f.name = std::string("vic\0tim", 7); }), true},
      {"stored size 0", edit([](BvxFile& f) { f.size = 0; }), true},
      {"raw length 0", edit([](BvxFile& f) { f.records[0].raw_length = 0; }), true},
      {"raw length 8704", edit([](BvxFile& f) { f.records[0].raw_length = 8704; }), true},
      {"raw length 65535 in a later block", edit([](BvxFile& f) { f.records[2].raw_length = 65535; }), true},
      {"packed length beyond the buffer", edit([](BvxFile& f) {
         f.records[1].packed_length = 30462;
         f.records[1].packed.resize(30462, 0);
       }),
       true},
      {"packed length 65535", edit([](BvxFile& f) { f.records[1].packed_length = 65535; }), true},
      {"packed length 0", edit([](BvxFile& f) {
         f.records[1].packed_length = 0;
         f.records[1].packed.clear();
       }),
       true},
      {"later block stream cut short", edit([](BvxFile& f) {
         f.records[1].packed.resize(20);
         f.records[1].packed_length = 20;
       }),
       true},
      {"short block before the last", edit([](BvxFile& f) { f.records[1].raw_length = 8000; }), true},
      {"stored size too large", edit([](BvxFile& f) { f.size += 1; }), true},
      {"stored size too small", edit([](BvxFile& f) { f.size -= 1; }), true},
      {"last block missing", edit([](BvxFile& f) { f.records.erase(f.records.begin() + 2); }), true},
      {"check value 0", edit([](BvxFile& f) { f.checksum = 0; }), false},
      {"check value off by one bit", edit([](BvxFile& f) { f.checksum ^= 0x10; }), false},
      {"first block stream garbled", edit([](BvxFile& f) {
         for (auto& b : f.records[0].packed) b = static_cast<std::uint8_t>(b ^ 0x5A);
       }),
       false},
      {"first block stream cut short", edit([](BvxFile& f) {
         f.records[0].packed.resize(8);
         f.records[0].packed_length = 8;
       }),
       false},
  };

  for (const bool checked : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (checked ? "" : ", without the content check"));
      test::TempDir dir;
      test::TestHost state;
      state.SetTargetDirectory(dir.Path().string() + "/");
      state.SetDeleteOriginal(false);
      const std::string path = dir.Write("orig", original);
      test::SetLocalMtime(path, 2022, 6, 1);
      ASSERT_EQ(CompressFile(path, state), test::kConverted);
      // An older file of the same name sits at the target.
      dir.Write("orig", "older copy");
      test::SetLocalMtime(path, 2000, 1, 1);

      BvxFile parsed = BvxFile::Parse(dir.Read("orig.bvx"));
      ASSERT_EQ(parsed.records.size(), 4u);
      ASSERT_EQ(parsed.records.back().raw_length, 0u) << "the content check record";
      if (!checked) parsed.records.pop_back();
      const Bytes valid = parsed.Serialize();
      parsed = BvxFile::Parse(valid);
      dir.Write("orig.bvx", c.damage(parsed, valid));
      const auto before = dir.Snapshot();

      state.SetDeleteCompressed(true);
      if (c.damaged_error) {
        try {
          DecompressFile(dir / "orig.bvx", state);
          ADD_FAILURE() << "expected an error";
        } catch (const DamagedFileError& e) {
          EXPECT_NE(std::string(e.what()).find(dir / "orig.bvx"), std::string::npos) << e.what();
        }
      } else {
        EXPECT_EQ(DecompressFile(dir / "orig.bvx", state), Refusal::kChecksumMismatch);
        EXPECT_EQ(state.Log().Lines().back(), "Checksum ERROR");
      }
      EXPECT_EQ(dir.Snapshot(), before);
    }
}

}  // namespace
}  // namespace brevox::detail
