// Files joined one after another (cat a.bvx b.bvx) in one input: read in
// turn where the caller asks for it, damage otherwise (the window program
// and the library read one file), and each joined file with every check of
// its own.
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

using test::Bytes;

Bytes Compress(const Bytes& data, const std::string& name, bool check, const std::string& key = {}) {
  CompressOptions options;
  options.content_check = check;
  options.scramble = !key.empty();
  options.password = key;
  return CompressMemory(data, name, 1600000000, options);
}

Bytes Joined(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct Read {
  std::vector<std::string> names;
  std::vector<Bytes> originals;
  std::vector<std::uint64_t> sizes;  // of each file in the input
  std::string error;
};

// Every file of `input`, decoded, with its stored name.
Read ReadAll(const Bytes& input, bool joined, const std::string& key = {}) {
  Read result;
  MemorySource source(input);
  BvxReader reader(source, "x.bvx");
  if (joined) reader.AcceptJoinedFiles();
  try {
    do {
      const OpenedBvx opened = OpenBvx(reader, TextPolicy(), [&key](std::uint8_t) { return key; });
      EXPECT_FALSE(opened.refusal);
      MemorySink sink;
      EXPECT_FALSE(DecodeAllBlocks(reader, opened.keys, [&]() -> ByteSink& { return sink; }));
      result.names.push_back(opened.header.name);
      result.originals.push_back(sink.Bytes());
      result.sizes.push_back(reader.FileBytes());
    } while (reader.StartNextFile());
  } catch (const DamagedFileError& e) {
    result.error = e.what();
  }
  return result;
}

TEST(JoinedFilesTest, EachFileIsReadInTurnWithItsOwnChecks) {
  const Bytes one = test::RandomText(20000, "abcdefgh", 31);
  const Bytes two = test::RandomBytes(8703, 256, 32);  // exactly one block
  const Bytes three = test::RandomText(1, "z", 33);
  for (const bool check : {true, false}) {
    SCOPED_TRACE(check ? "with content checks" : "without");
    const std::vector<Bytes> files = {Compress(one, "one", check), Compress(two, "two", !check),
                                      Compress(three, "three", check, "pw")};
    const Read read = ReadAll(Joined(files), true, "pw");
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.names, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(read.originals, (std::vector<Bytes>{one, two, three}));
    EXPECT_EQ(read.sizes, (std::vector<std::uint64_t>{files[0].size(), files[1].size(), files[2].size()}));
  }
}

TEST(JoinedFilesTest, WithoutBeingAskedAJoinedFileIsDamage) {
  const Bytes one = test::RandomText(20000, "abcdefgh", 34);
  EXPECT_EQ(ReadAll(Joined({Compress(one, "a", true), Compress(one, "b", true)}), false).error,
            "Damaged compressed file x.bvx: data follows the content check");
  EXPECT_EQ(ReadAll(Joined({Compress(one, "a", false), Compress(one, "b", false)}), false).error,
            "Damaged compressed file x.bvx: a block length is out of range");
}

// A header where a file's blocks do not yet add up to its stored size is
// damage in that file (a block lost), not the start of the next one.
TEST(JoinedFilesTest, OnlyAWholeFileCanBeFollowed) {
  const Bytes one = test::RandomText(20000, "abcdefgh", 35);  // three blocks
  const Bytes next = Compress(one, "b", true);
  struct Case {
    bool check;
    std::string error;
  };
  for (const Case& c : {Case{false, "Damaged compressed file x.bvx: the blocks hold less than the stored size"},
                        Case{true, "Damaged compressed file x.bvx: data follows the content check"}}) {
    SCOPED_TRACE(c.check ? "with a content check" : "without");
    test::BvxFile first = test::BvxFile::Parse(Compress(one, "a", c.check));
    ASSERT_EQ(first.records.size(), c.check ? 4u : 3u);
    first.records.erase(first.records.begin() + 2);  // the last block
    EXPECT_EQ(ReadAll(Joined({first.Serialize(), next}), true).error, c.error);
    // Damage in a later file names it.
    const Bytes whole = Compress(one, "a", c.check);
    const Bytes cut(next.begin(), next.end() - 1);
    EXPECT_EQ(ReadAll(Joined({whole, cut}), true).error,
              "Damaged compressed file x.bvx, file 2: the content check is cut short");
  }
}

}  // namespace
}  // namespace brevox::detail
