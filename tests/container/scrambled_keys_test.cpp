// Scrambled files and the keys a password gives (its code-page bytes, then
// its UTF-8 bytes, as earlier versions scrambled with). Only the first
// (packed length mod 256) bytes of a record are scrambled, so a first block
// with few of them cannot tell keys apart that differ further on: the
// reader must not settle on the wrong one there.
#include <brevox/brevox.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/bvx_reader.h"
#include "container/errors.h"
#include "container/operation_rules.h"
#include "tests/support/bvx_file.h"
#include "tests/support/test_data.h"

namespace brevox::detail {
namespace {

using test::BvxFile;
using test::Bytes;

// "passwort€" in Windows-1252 and in UTF-8: the same first 8 bytes.
const std::string kPassword = "passwort\xE2\x82\xAC";
const std::string kCodePageKey = "passwort\x80";
const std::string kUtf8Key = "passwort\xE2\x82\xAC";

// Packed bytes of a record that are scrambled.
std::uint32_t Scrambled(const BvxFile& file, std::size_t record) { return file.records.at(record).packed_length % 256; }

// An original, and its compressed form, whose first block leaves `first`
// bytes scrambled: 1 to 7 (the two keys agree on those) or all of the key
// (11 or more). Unless `one_block`, text follows whose second block
// scrambles enough to tell the keys apart. Found by trying lengths of a
// random prefix.
enum class FirstBlock { kAmbiguous, kWholeKey };
Bytes FindOriginal(FirstBlock first, bool one_block, bool content_check, Bytes& compressed) {
  const Bytes noise = test::RandomBytes(kBlockSize, 256, 6);
  const Bytes text = test::ReadSampleFile("alice29.txt");
  CompressOptions options;
  options.content_check = content_check;
  for (std::size_t r = 300; r < 2000; ++r) {
    Bytes original(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(r));
    original.resize(kBlockSize, 0);
    if (!one_block) original.insert(original.end(), text.begin(), text.begin() + 20000);
    compressed = CompressMemory(original, "original", 1600000000, options);
    const BvxFile file = BvxFile::Parse(compressed);
    const std::uint32_t scrambled = Scrambled(file, 0);
    const bool wanted = first == FirstBlock::kAmbiguous ? scrambled >= 1 && scrambled <= 7 : scrambled >= 11;
    if (wanted && (one_block || Scrambled(file, 1) >= 8)) return original;
  }
  ADD_FAILURE() << "no original found for the case";
  return {};
}

struct Reading {
  Bytes bytes;
  std::string error;
  std::size_t key_index = 0;
};

// Reads with the keys `password` gives in the Windows-1252 code page.
Reading Read(const Bytes& file, const std::string& password) {
  Reading result;
  MemorySource source(file);
  BvxReader reader(source, "x.bvx");
  try {
    const OpenedBvx opened =
        OpenBvx(reader, TextPolicy("WINDOWS-1252"), [&password](std::uint8_t) { return password; });
    EXPECT_FALSE(opened.refusal);
    if (password == kPassword) {
      EXPECT_EQ(opened.keys, (std::vector<std::string>{kCodePageKey, kUtf8Key}));
    }
    MemorySink sink;
    EXPECT_FALSE(DecodeAllBlocks(reader, opened.keys, [&]() -> ByteSink& { return sink; }));
    result.bytes = sink.Bytes();
    result.key_index = reader.KeyIndex();
  } catch (const DamagedFileError& e) {
    result.error = e.what();
  }
  return result;
}

TEST(ScrambledKeysTest, KeysTheFirstBlockCannotTellApartAreToldApartLater) {
  constexpr FirstBlock kAmbiguous = FirstBlock::kAmbiguous;
  constexpr FirstBlock kWholeKey = FirstBlock::kWholeKey;
  const std::string hint = "(or a wrong password: the first block checks only part of it)";
  struct Case {
    const char* name;
    FirstBlock first;
    bool one_block;
    bool content_check;
    std::string scrambled_with;
    std::string password;
    bool damage_second_block;
    std::size_t key_index;  // that reads the file back
    std::string error;      // or the start of the damage reported
    bool hint;              // whether it mentions a wrong password
  };
  const std::vector<Case> cases = {
      {"code-page key", kAmbiguous, false, false, kCodePageKey, kPassword, false, 0, "", false},
      {"UTF-8 key of an earlier version", kAmbiguous, false, false, kUtf8Key, kPassword, false, 1, "", false},
      {"UTF-8 key, with a content check", kAmbiguous, false, true, kUtf8Key, kPassword, false, 1, "", false},
      {"UTF-8 key, one block and the content check", kAmbiguous, true, true, kUtf8Key, kPassword, false, 1, "", false},
      {"a wrong password that agrees on the first bytes", kAmbiguous, false, false, kUtf8Key, "passwortX", false, 0,
       "Damaged compressed file x.bvx: ", true},
      {"the same in one block with the content check", kAmbiguous, true, true, kUtf8Key, "passwortX", false, 0,
       "Damaged compressed file x.bvx: the content check failed", true},
      {"damage behind a first block that checked the whole key", kWholeKey, false, false, kCodePageKey, kPassword, true,
       0, "Damaged compressed file x.bvx: ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes compressed;
    const Bytes original = FindOriginal(c.first, c.one_block, c.content_check, compressed);
    ASSERT_FALSE(original.empty());
    BvxFile file = BvxFile::Parse(compressed);
    file.ScrambleWith(c.scrambled_with);
    if (c.damage_second_block) {
      for (std::uint8_t& byte : file.records.at(1).packed) byte ^= 0x5A;
    }
    const Reading reading = Read(file.Serialize(), c.password);
    if (c.error.empty()) {
      EXPECT_EQ(reading.error, "");
      EXPECT_EQ(reading.bytes, original);
      EXPECT_EQ(reading.key_index, c.key_index);
    } else {
      EXPECT_EQ(reading.error.rfind(c.error, 0), 0u) << reading.error;
      EXPECT_EQ(reading.error.find(hint) != std::string::npos, c.hint) << reading.error;
    }
  }
}

}  // namespace
}  // namespace brevox::detail
