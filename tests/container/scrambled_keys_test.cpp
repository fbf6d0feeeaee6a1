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

namespace brevox {
namespace {

using test::BvxFile;
using test::Bytes;

// "passwort€" in Windows-1252 and in UTF-8: the same first 8 bytes.
const std::string kPassword = "passwort\xE2\x82\xAC";
const std::string kCodePageKey = "passwort\x80";
const std::string kUtf8Key = "passwort\xE2\x82\xAC";

// An original whose first block packs to a length that leaves only 1 to 7
// bytes scrambled (the two keys agree on those), followed by text whose
// blocks scramble more. Found by trying lengths of a random prefix.
Bytes AmbiguousOriginal(bool content_check, Bytes& compressed) {
  const Bytes noise = test::RandomBytes(kBlockSize, 256, 6);
  const Bytes text = test::ReadSampleFile("alice29.txt");
  CompressOptions options;
  options.content_check = content_check;
  for (std::size_t r = 300; r < 2000; ++r) {
    Bytes original(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(r));
    original.resize(kBlockSize, 0);
    original.insert(original.end(), text.begin(), text.begin() + 20000);
    compressed = CompressMemory(original, "original", 1600000000, options);
    const std::uint32_t scrambled = BvxFile::Parse(compressed).records.at(0).packed_length % 256;
    if (scrambled >= 1 && scrambled <= 7) return original;
  }
  ADD_FAILURE() << "no original found whose first block scrambles 1 to 7 bytes";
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
  struct Case {
    const char* name;
    bool content_check;
    std::string scrambled_with;
    std::string password;
    std::size_t key_index;  // that reads the file back
    std::string error;              // or the damage reported
  };
  const std::vector<Case> cases = {
      {"code-page key", false, kCodePageKey, kPassword, 0, ""},
      {"UTF-8 key of an earlier version", false, kUtf8Key, kPassword, 1, ""},
      {"UTF-8 key, with a content check", true, kUtf8Key, kPassword, 1, ""},
      {"a wrong password that agrees on the first bytes", false, kUtf8Key, "passwortX", 0,
       "(or a wrong password: the first block checks only part of it)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes compressed;
    const Bytes original = AmbiguousOriginal(c.content_check, compressed);
    ASSERT_FALSE(original.empty());
    BvxFile file = BvxFile::Parse(compressed);
    file.ScrambleWith(c.scrambled_with);
    const Reading reading = Read(file.Serialize(), c.password);
    if (c.error.empty()) {
      EXPECT_EQ(reading.error, "");
      EXPECT_EQ(reading.bytes, original);
      EXPECT_EQ(reading.key_index, c.key_index);
    } else {
      EXPECT_NE(reading.error.find(c.error), std::string::npos) << reading.error;
    }
  }
}

}  // namespace
}  // namespace brevox
