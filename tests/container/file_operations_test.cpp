#include "container/file_operations.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "container/dos_time.h"
#include "container/errors.h"
#include "container/platform/files.h"
#include "container/platform/system_error.h"
#include "tests/support/bvx_file.h"
#include "tests/support/literal_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"
#include "tests/support/test_host.h"

namespace brevox::detail {
namespace {

using test::BvxFile;
using test::Bytes;
using Lines = std::vector<std::string>;

class FileOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override { state_.SetTargetDirectory(dir_.Path().string() + "/"); }

  FileOutcome Compress(const std::string& name) { return CompressFile(dir_ / name, state_); }
  FileOutcome Decompress(const std::string& name) { return DecompressFile(dir_ / name, state_); }
  Lines Log() { return state_.Log().Lines(); }
  BvxFile ParseBvx(const std::string& name) { return BvxFile::Parse(dir_.Read(name)); }

  test::TempDir dir_;
  test::TestHost state_;
};

// The format's 27 bytes, then the content check record.
TEST_F(FileOperationsTest, OneByteOriginalGivesTheExact27ByteFileAndItsCheck) {
  const std::string path = dir_.Write("a.txt", "A");
  test::SetLocalMtime(path, 2021, 3, 14, 15, 9, 28);
  state_.SetDeleteOriginal(false);
  ASSERT_EQ(Compress("a.txt"), test::kConverted);

  const DosDateTime time = ToDosDateTime(test::MtimeOf(path));
  const Bytes expected = {0x42, 0x72, 0x00, 0x01, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(time),
                          static_cast<std::uint8_t>(time >> 8), static_cast<std::uint8_t>(time >> 16),
                          static_cast<std::uint8_t>(time >> 24), 0x05, 0x61, 0x2E, 0x74, 0x78, 0x74, 0x41, 0x00, 0x80,
                          0x20, 0x01, 0x00, 0x02, 0x00, 0x20, 0x00,
                          // The content check record: raw length 0, packed
                          // length 12, "XH64" and the XXH64 of "A".
                          0x00, 0x00, 0x0C, 0x00, 'X', 'H', '6', '4', 0x84, 0xB6, 0x95, 0xD0, 0x40, 0x9D, 0x09, 0x13};
  EXPECT_EQ(dir_.Read("a.txt.bvx"), expected);
  EXPECT_TRUE(dir_.Exists("a.txt")) << "delete option off";
}

TEST_F(FileOperationsTest, BlocksFollowTheOriginalsSize) {
  struct Case {
    std::size_t size;
    std::vector<std::uint32_t> raw_lengths;
  };
  // Each list ends with the content check record (raw length 0).
  for (const Case& c : {Case{1, {1, 0}}, Case{8702, {8702, 0}}, Case{8703, {8703, 0}}, Case{8704, {8703, 1, 0}},
                        Case{17406, {8703, 8703, 0}}, Case{17407, {8703, 8703, 1, 0}}}) {
    SCOPED_TRACE(c.size);
    dir_.Write("f", test::RandomText(c.size, "abcdefgh", 3));
    ASSERT_EQ(Compress("f"), test::kConverted);
    const BvxFile bvx = ParseBvx("f.bvx");
    std::vector<std::uint32_t> raw;
    for (const auto& r : bvx.records) raw.push_back(r.raw_length);
    EXPECT_EQ(raw, c.raw_lengths);
    EXPECT_EQ(bvx.size, c.size);
    ASSERT_EQ(Decompress("f.bvx"), test::kConverted);
  }
}

TEST_F(FileOperationsTest, RoundTripRestoresNameSizeContentAndTime) {
  std::map<std::string, Bytes> originals;
  for (const auto& file : test::SampleFiles()) {
    originals[file.filename().string()] = test::ReadWholeFile(file);
  }
  ASSERT_FALSE(originals.empty());
  originals["one byte"] = {0xFF};
  originals[std::string(251, 'n')] = test::RandomBytes(20000, 256, 8);  // .bvx name: 255 bytes
#ifndef _WIN32
  originals["tab\tand \x01 name"] = Bytes(9000, 0);  // Windows takes no control characters in names
#endif

  for (const auto& [name, content] : originals) {
    SCOPED_TRACE(name.size() > 40 ? name.substr(0, 40) + "..." : name);
    const std::string path = dir_.Write(name, content);
    test::SetLocalMtime(path, 2019, 7, 1, 8, 30, 11);
    const std::time_t stamped = test::MtimeOf(path);

    ASSERT_EQ(Compress(name), test::kConverted);
    EXPECT_FALSE(dir_.Exists(name)) << "original deleted";
    // The content check record is nothing to the format's plain reading order.
    EXPECT_TRUE(test::ReadLiterally(dir_.Read(name + ".bvx")) == content);
    ASSERT_EQ(ParseBvx(name + ".bvx").name, name);
    ASSERT_EQ(Decompress(name + ".bvx"), test::kConverted);
    EXPECT_FALSE(dir_.Exists(name + ".bvx")) << "compressed file deleted";
    ASSERT_TRUE(dir_.Read(name) == content);
    EXPECT_EQ(test::MtimeOf(path), stamped - 1) << "two-second resolution";
  }
  EXPECT_EQ(dir_.Snapshot().size(), originals.size()) << "no temporary file left";
}

// The name field holds up to 255 bytes. Such an original cannot get a .bvx
// companion on Linux (the name would pass 255 bytes), but a .bvx holding
// such a name reads back.
TEST_F(FileOperationsTest, LongestStoredName) {
  const std::string long_name(255, 'L');
  dir_.Write(long_name, "long name content");
  const auto before = dir_.Snapshot();
  try {
    Compress(long_name);
    ADD_FAILURE() << "expected an error";
  } catch (const FileError& e) {
#ifndef _WIN32
    EXPECT_NE(std::string(e.what()).find("File name too long"), std::string::npos) << e.what();
#endif
  }
  EXPECT_EQ(dir_.Snapshot(), before);

  std::filesystem::rename(dir_ / long_name, dir_ / "short");
  ASSERT_EQ(Compress("short"), test::kConverted);
  BvxFile bvx = ParseBvx("short.bvx");
  bvx.name = long_name;
  dir_.Write("short.bvx", bvx.Serialize());
  ASSERT_EQ(Decompress("short.bvx"), test::kConverted);
  EXPECT_EQ(dir_.Read(long_name), test::ToBytes("long name content"));
}

TEST_F(FileOperationsTest, CompressLogForOneFile) {
  dir_.Write("f.txt", test::RandomText(1000, "ab", 1));
  state_.Log().Clear();
  state_.Log().Append("Compressing... ");
  ASSERT_EQ(Compress("f.txt"), test::kConverted);
  const BvxFile bvx = ParseBvx("f.txt.bvx");
  const std::string ratio = std::to_string(bvx.records[0].packed_length * 100 / 1000) + "%";
  EXPECT_EQ(state_.Log().events, (Lines{"clear", "append: Compressing... ", "append: f.txt -> f.txt.bvx",
                                        "replace: 1000 = 100%  (-> " + ratio + ")", "replace: f.txt.bvx -> " + ratio,
                                        "append: Original file deleted!"}));
  EXPECT_TRUE(state_.Log().visible);
}

// Above 870300 bytes the first block shows 0 %, so the name line stays until
// the percentage first rises.
TEST_F(FileOperationsTest, ProgressLinesOfALargeFile) {
  const std::size_t size = 1'000'000;
  dir_.Write("big", test::RandomText(size, "abcdefghij", 5));
  state_.SetDeleteOriginal(false);
  ASSERT_EQ(Compress("big"), test::kConverted);
  const BvxFile bvx = ParseBvx("big.bvx");

  Lines expected = {"append: big -> big.bvx"};
  std::uint64_t in = 0;
  std::uint64_t out = 0;
  std::uint64_t shown = 0;
  for (const auto& r : bvx.records) {
    in += r.raw_length;
    out += r.packed_length;
    if (in * 100 / size > shown) {
      shown = in * 100 / size;
      expected.push_back("replace: " + std::to_string(in) + " = " + std::to_string(shown) + "%  (-> " +
                         std::to_string(out * 100 / in) + "%)");
    }
  }
  expected.push_back("replace: big.bvx -> " + std::to_string(out * 100 / in) + "%");
  EXPECT_EQ(state_.Log().events, expected);
  ASSERT_GE(state_.Log().events.size(), 2u);
  EXPECT_EQ(state_.Log().events[1].rfind("replace: 17406 = 1%  (-> ", 0), 0u);
  EXPECT_EQ(expected.size(), 102u) << "name line, 100 progress lines, ratio line";

  std::filesystem::remove(dir_ / "big");
  state_.Log().events.clear();
  ASSERT_EQ(Decompress("big.bvx"), test::kConverted);
  ASSERT_GE(state_.Log().events.size(), 3u);
  EXPECT_EQ(state_.Log().events[0], "replace: Decompressing File: big");
  EXPECT_EQ(state_.Log().events[1], "replace: 17406 = 1 %");
  EXPECT_EQ(state_.Log().events[state_.Log().events.size() - 3], "replace: 1000000 = 100 %");
  EXPECT_EQ(state_.Log().events[state_.Log().events.size() - 2], "replace: big decompressed (977 kBytes).");
  EXPECT_EQ(state_.Log().events.back(), "append: Compressed file(s) deleted!");
}

TEST_F(FileOperationsTest, BatchLogs) {
  for (const char* name : {"one", "two"}) dir_.Write(name, test::RandomText(3000, "xy", 2));
  state_.Log().Clear();
  state_.Log().Append("Compressing... ");
  ASSERT_EQ(Compress("one"), test::kConverted);
  ASSERT_EQ(Compress("two"), test::kConverted);
  const Lines log = Log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "Compressing... ");
  EXPECT_EQ(log[1].rfind("one.bvx -> ", 0), 0u);
  EXPECT_EQ(log[2], "Original file deleted!");
  EXPECT_EQ(log[3].rfind("two.bvx -> ", 0), 0u);
  EXPECT_EQ(log[4], "Original file deleted!");

  // Decompressing, delete option on: each file's first line replaces the
  // previous file's last line.
  state_.Log().Clear();
  ASSERT_EQ(Decompress("one.bvx"), test::kConverted);
  ASSERT_EQ(Decompress("two.bvx"), test::kConverted);
  EXPECT_EQ(Log(),
            (Lines{"one decompressed (3 kBytes).", "two decompressed (3 kBytes).", "Compressed file(s) deleted!"}));

  // Delete option off: the log ends as the second file's result line.
  state_.SetDeleteOriginal(false);
  state_.SetDeleteCompressed(false);
  ASSERT_EQ(Compress("one"), test::kConverted);
  ASSERT_EQ(Compress("two"), test::kConverted);
  for (const char* name : {"one", "two"}) test::SetLocalMtime(dir_ / name, 2000, 1, 1);
  state_.Log().Clear();
  ASSERT_EQ(Decompress("one.bvx"), test::kConverted);
  ASSERT_EQ(Decompress("two.bvx"), test::kConverted);
  EXPECT_EQ(Log(), (Lines{"two decompressed (3 kBytes)."}));

  // A refusal in the middle of a batch is replaced by the next file's line.
  state_.Log().Clear();
  ASSERT_EQ(Decompress("one.bvx"), Refusal::kExistingNewer);
  EXPECT_EQ(Log(), (Lines{"Existing file one is same or newer!"}));
  test::SetLocalMtime(dir_ / "two", 2000, 1, 1);
  ASSERT_EQ(Decompress("two.bvx"), test::kConverted);
  EXPECT_EQ(Log(), (Lines{"two decompressed (3 kBytes)."}));
}

// The window writes the content check; a file without it (from an older
// writer) is still read, and the log says how little could be checked.
TEST_F(FileOperationsTest, FilesWithoutTheContentCheckSaySoInTheLog) {
  dir_.Write("new", test::RandomText(20000, "abc", 4));
  ASSERT_EQ(Compress("new"), test::kConverted);
  BvxFile old = ParseBvx("new.bvx");
  ASSERT_EQ(old.records.back().raw_length, 0u) << "the content check record";
  old.records.pop_back();
  old.name = "old";
  dir_.Write("old.bvx", old.Serialize());

  state_.Log().Clear();
  ASSERT_EQ(Decompress("new.bvx"), test::kConverted);
  EXPECT_EQ(Log(), (Lines{"new decompressed (20 kBytes).", "Compressed file(s) deleted!"}));
  state_.Log().Clear();
  ASSERT_EQ(Decompress("old.bvx"), test::kConverted);
  EXPECT_EQ(Log(), (Lines{"old decompressed (20 kBytes).", "Only the first block could be checked!",
                          "Compressed file(s) deleted!"}));
  EXPECT_EQ(dir_.Read("old"), dir_.Read("new"));
}

TEST_F(FileOperationsTest, KiloByteCountRoundsUpPastEachThousandTwentyFour) {
  struct Case {
    std::size_t size;
    const char* line;
  };
  for (const Case& c : {Case{1, "k decompressed (1 kBytes)."}, Case{1023, "k decompressed (1 kBytes)."},
                        Case{1024, "k decompressed (2 kBytes)."}}) {
    dir_.Write("k", Bytes(c.size, 'k'));
    ASSERT_EQ(Compress("k"), test::kConverted);
    ASSERT_EQ(Decompress("k.bvx"), test::kConverted);
    EXPECT_EQ(Log()[Log().size() - 2], c.line);
  }
}

TEST_F(FileOperationsTest, ScrambledRoundTripAndWrongPassword) {
  const Bytes content = test::ReadSampleFile("html");
  const std::string password = "s3cret pass";
  dir_.Write("page", content);
  state_.SetDeleteOriginal(false);
  state_.SetDeleteCompressed(false);
  ASSERT_EQ(Compress("page"), test::kConverted);
  const BvxFile plain = ParseBvx("page.bvx");
  std::filesystem::remove(dir_ / "page.bvx");  // it holds this very version: never replaced

  state_.SetScrambleFlag(1);
  state_.SetPassword(password);
  ASSERT_EQ(Compress("page"), test::kConverted);
  const BvxFile scrambled = ParseBvx("page.bvx");
  EXPECT_EQ(scrambled.flags, 1);
  EXPECT_TRUE(test::ReadLiterally(dir_.Read("page.bvx"), password) == content);
  ASSERT_EQ(scrambled.records.size(), plain.records.size());
  int changed = 0;
  for (std::size_t i = 0; i < plain.records.size(); ++i)
    changed += plain.records[i].packed != scrambled.records[i].packed;
  EXPECT_GT(changed, 0);

  test::SetLocalMtime(dir_ / "page", 2001, 1, 1);
  const auto before = dir_.Snapshot();
  state_.SetPassword("wrong");
  state_.Log().Clear();
  EXPECT_EQ(Decompress("page.bvx"), Refusal::kChecksumMismatch);
  EXPECT_EQ(Log(), (Lines{"Decompressing File: page", "Checksum ERROR"}));
  EXPECT_EQ(state_.Beeps(), 1);
  EXPECT_EQ(dir_.Snapshot(), before) << "nothing created or replaced";

  state_.SetPassword(password);
  state_.SetScrambleFlag(0);
  ASSERT_EQ(Decompress("page.bvx"), test::kConverted);
  EXPECT_EQ(state_.ScrambleFlag(), 1) << "taken from the file's flags";
  EXPECT_TRUE(dir_.Read("page") == content);
  for (const std::string& line : Log()) EXPECT_EQ(line.find(password), std::string::npos) << line;
}

TEST_F(FileOperationsTest, ScrambledFileWithoutPasswordAsksForOne) {
  dir_.Write("s", "some text to scramble");
  state_.SetScrambleFlag(1);
  state_.SetPassword("pw");
  ASSERT_EQ(Compress("s"), test::kConverted);
  state_.SetPassword("");
  const auto before = dir_.Snapshot();
  // With no window to ask in, the request fails and ends the operation.
  try {
    Decompress("s.bvx");
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "A password is required to decompress " + dir_ / "s.bvx");
  }
  EXPECT_EQ(dir_.Snapshot(), before);
}

TEST_F(FileOperationsTest, ScrambleFlagFollowsTheLastFileRead) {
  dir_.Write("plain", "plain text plain text");
  dir_.Write("secret", "secret text secret text");
  state_.SetDeleteOriginal(false);
  state_.SetDeleteCompressed(false);
  ASSERT_EQ(Compress("plain"), test::kConverted);
  state_.SetScrambleFlag(1);
  state_.SetPassword("key");
  ASSERT_EQ(Compress("secret"), test::kConverted);
  for (const char* name : {"plain", "secret"}) test::SetLocalMtime(dir_ / name, 2000, 1, 1);

  ASSERT_EQ(Decompress("plain.bvx"), test::kConverted);
  EXPECT_EQ(state_.ScrambleFlag(), 0);
  ASSERT_EQ(Decompress("secret.bvx"), test::kConverted);
  EXPECT_EQ(state_.ScrambleFlag(), 1);

  // The next compression writes flags byte 1 and scrambles with the password.
  dir_.Write("next", "next file next file next file");
  ASSERT_EQ(Compress("next"), test::kConverted);
  EXPECT_EQ(ParseBvx("next.bvx").flags, 1);
  state_.SetPassword("other");
  test::SetLocalMtime(dir_ / "next", 2000, 1, 1);
  EXPECT_EQ(Decompress("next.bvx"), Refusal::kChecksumMismatch);
}

TEST_F(FileOperationsTest, FlagsByteIsStoredWhole) {
  dir_.Write("f", "flags flags flags");
  state_.SetScrambleFlag(0x03);
  state_.SetPassword("k");
  state_.SetDeleteCompressed(false);
  ASSERT_EQ(Compress("f"), test::kConverted);
  EXPECT_EQ(ParseBvx("f.bvx").flags, 0x03);
  state_.SetScrambleFlag(0);
  ASSERT_EQ(Decompress("f.bvx"), test::kConverted);
  EXPECT_EQ(state_.ScrambleFlag(), 0x03);
  EXPECT_EQ(dir_.Read("f"), test::ToBytes("flags flags flags"));
}

TEST_F(FileOperationsTest, ExistingTargetIsReplacedOnlyWhenOlder) {
  state_.SetDeleteOriginal(false);
  state_.SetDeleteCompressed(false);
  const std::string path = dir_.Write("doc", "version one");
  test::SetLocalMtime(path, 2020, 1, 1);
  ASSERT_EQ(Compress("doc"), test::kConverted);

  struct Case {
    const char* name;
    int year;
    FileOutcome outcome;
  };
  for (const Case& c : {Case{"same time", 2020, Refusal::kExistingNewer}, Case{"newer", 2021, Refusal::kExistingNewer},
                        Case{"older", 2019, test::kConverted}}) {
    SCOPED_TRACE(c.name);
    dir_.Write("doc", "edited");
    test::SetLocalMtime(path, c.year, 1, 1);
    state_.Log().Clear();
    EXPECT_EQ(Decompress("doc.bvx"), c.outcome);
    const bool replaced = c.outcome == test::kConverted;
    EXPECT_EQ(dir_.Read("doc"), test::ToBytes(replaced ? "version one" : "edited"));
    if (!replaced) {
      EXPECT_EQ(Log(), (Lines{"Existing file doc is same or newer!"}));
    }
    EXPECT_TRUE(dir_.Exists("doc.bvx"));
  }
}

// A stored time more than a day ahead of now is no time a file had: made to
// claim it, a .bvx from elsewhere would count as newer than any file it
// names. It replaces nothing, and its own file is kept.
TEST_F(FileOperationsTest, StoredTimeInTheFutureReplacesNoFile) {
  const std::time_t now = std::time(nullptr);
  EXPECT_FALSE(ClaimsFutureTime(ToDosDateTime(now), now));
  EXPECT_FALSE(ClaimsFutureTime(ToDosDateTime(now + kFutureTolerance), now)) << "a day for the time zones";
  EXPECT_TRUE(ClaimsFutureTime(ToDosDateTime(now + kFutureTolerance + 2), now));
  EXPECT_TRUE(ClaimsFutureTime(kLatestDosDateTime, now));

  dir_.Write("payload", "what a stranger wants written");
  state_.SetDeleteOriginal(false);
  ASSERT_EQ(Compress("payload"), test::kConverted);
  BvxFile hostile = ParseBvx("payload.bvx");
  hostile.name = "victim";
  struct Case {
    const char* name;
    DosDateTime stored;
    FileOutcome outcome;
  };
  for (const Case& c : {Case{"2107", kLatestDosDateTime, Refusal::kFutureTime},
                        Case{"in two days", ToDosDateTime(now + 2 * 24 * 3600), Refusal::kFutureTime},
                        Case{"in an hour", ToDosDateTime(now + 3600), test::kConverted}}) {
    SCOPED_TRACE(c.name);
    hostile.time = c.stored;
    dir_.Write("cute-cat.bvx", hostile.Serialize());
    const std::string victim = dir_.Write("victim", "the user's own file");
    test::SetLocalMtime(victim, 2000, 1, 1);
    const auto before = dir_.Snapshot();
    state_.Log().Clear();
    EXPECT_EQ(Decompress("cute-cat.bvx"), c.outcome);
    if (c.outcome == test::kConverted) {
      EXPECT_EQ(dir_.Read("victim"), test::ToBytes("what a stranger wants written"));
      continue;
    }
    EXPECT_EQ(Log(), (Lines{"Existing file victim kept: cute-cat.bvx claims a time in the future!"}));
    EXPECT_EQ(dir_.Snapshot(), before) << "nothing replaced, the .bvx kept";
  }

  // With nothing in the way such a file is restored.
  std::filesystem::remove(dir_ / "victim");
  hostile.time = kLatestDosDateTime;
  dir_.Write("cute-cat.bvx", hostile.Serialize());
  EXPECT_EQ(Decompress("cute-cat.bvx"), test::kConverted);
  EXPECT_EQ(dir_.Read("victim"), test::ToBytes("what a stranger wants written"));
}

// Compressing mirrors decompressing: a .bvx that holds a version of the file
// as new as the one being compressed or newer is never replaced (and the
// source, then, never deleted). Other files at the name are replaced.
TEST_F(FileOperationsTest, ExistingBvxIsReplacedOnlyWhenItHoldsAnOlderVersion) {
  const std::string path = dir_.Write("doc", "version two");
  test::SetLocalMtime(path, 2020, 1, 1);
  state_.SetDeleteOriginal(false);
  ASSERT_EQ(Compress("doc"), test::kConverted);
  const Bytes version_two = dir_.Read("doc.bvx");
  BvxFile other_name = ParseBvx("doc.bvx");
  other_name.name = "another name";
  state_.SetDeleteOriginal(true);

  struct Case {
    const char* name;
    Bytes at_the_name;
    int year;  // of the file compressed
    FileOutcome outcome;
  };
  for (const Case& c : {Case{"same version", version_two, 2020, Refusal::kExistingNewer},
                        Case{"older file than the .bvx holds", version_two, 2019, Refusal::kExistingNewer},
                        Case{"newer under another stored name", other_name.Serialize(), 2019, Refusal::kExistingNewer},
                        Case{"newer file than the .bvx holds", version_two, 2021, test::kConverted},
                        Case{"not a .bvx file", test::ToBytes("Xy not compressed"), 2019, test::kConverted},
                        Case{"header cut short", test::ToBytes("Br"), 2019, test::kConverted}}) {
    SCOPED_TRACE(c.name);
    dir_.Write("doc.bvx", c.at_the_name);
    dir_.Write("doc", "the file to compress");
    test::SetLocalMtime(path, c.year, 1, 1);
    const DosDateTime stamped = ToDosDateTime(test::MtimeOf(path));
    const auto before = dir_.Snapshot();
    state_.Log().Clear();
    EXPECT_EQ(Compress("doc"), c.outcome);
    if (c.outcome == test::kConverted) {
      EXPECT_FALSE(dir_.Exists("doc"));
      EXPECT_EQ(ParseBvx("doc.bvx").time, stamped);
      continue;
    }
    EXPECT_EQ(Log(), (Lines{"Existing file doc.bvx is same or newer!"}));
    EXPECT_EQ(dir_.Snapshot(), before) << "nothing replaced, nothing deleted";
  }

  // The file judged is the file whose header was read: a newer version put
  // at the name after that is kept, and so is the source.
  dir_.Write("doc.bvx", "Xy an older file");
  dir_.Write("doc", "version three");
  test::SetLocalMtime(path, 2022, 1, 1);
  BvxFile newest = other_name;
  newest.time = ToDosDateTime(test::MtimeOf(path) + 3600);
  const std::string newer = dir_.Write("newer.bvx", newest.Serialize());
  state_.Log().on_line = [&](const std::string& line) {
    if (line == "doc -> doc.bvx") std::filesystem::rename(newer, dir_ / "doc.bvx");
  };
  EXPECT_THROW(Compress("doc"), TargetTakenError);
  state_.Log().on_line = nullptr;
  EXPECT_EQ(dir_.Read("doc.bvx"), newest.Serialize());
  EXPECT_EQ(dir_.Read("doc"), test::ToBytes("version three"));
#ifndef _WIN32
  // A FIFO (or a device) at the name is no file to replace.
  std::filesystem::remove(dir_ / "doc.bvx");
  ASSERT_EQ(::mkfifo((dir_ / "doc.bvx").c_str(), 0644), 0);
  EXPECT_THROW(Compress("doc"), FileError);
  EXPECT_TRUE(std::filesystem::is_fifo(dir_.Path() / "doc.bvx"));
  EXPECT_EQ(dir_.Read("doc"), test::ToBytes("version three"));
#endif
}

TEST_F(FileOperationsTest, NotACompressedFileChangesNothing) {
  for (const Bytes& content : {Bytes{'X', 'Y', 'Z'}, Bytes{'B'}, Bytes{}, Bytes{'b', 'r', 0, 1}}) {
    dir_.Write("odd.bvx", content);
    const auto before = dir_.Snapshot();
    state_.Log().Clear();
    EXPECT_EQ(Decompress("odd.bvx"), Refusal::kNotCompressed);
    EXPECT_EQ(Log(), (Lines{"This is not a Brevox File"}));
    EXPECT_EQ(dir_.Snapshot(), before);
  }
}

TEST_F(FileOperationsTest, EmptyFileMakesNothing) {
  dir_.Write("empty", "");
  const std::size_t lines = Log().size();
  EXPECT_EQ(Compress("empty"), Refusal::kEmpty);
  EXPECT_FALSE(dir_.Exists("empty.bvx"));
  EXPECT_TRUE(dir_.Exists("empty")) << "left alone even with the delete option on";
  EXPECT_EQ(Log().size(), lines);
}

TEST_F(FileOperationsTest, ScramblingWithoutAUsableKeyIsRefusedBeforeAnyFileIsMade) {
  dir_.Write("f", "content");
  const auto before = dir_.Snapshot();
  state_.SetScrambleFlag(1);
  for (const std::string& password : {std::string(), std::string(256, 'p')}) {
    state_.SetPassword(password);
    EXPECT_THROW(Compress("f"), Error) << password.size();
    EXPECT_EQ(dir_.Snapshot(), before);
  }
}

TEST_F(FileOperationsTest, FileErrorsNameThePathAndTheReason) {
  struct Case {
    const char* name;
    std::string expected;
  };
  std::filesystem::create_directory(dir_.Path() / "folder");
  dir_.Write("blocked", "x");
  std::filesystem::create_directory(dir_.Path() / "blocked.bvx");
  const auto before = dir_.Snapshot();
#ifdef _WIN32
  const int missing = 2;  // ERROR_FILE_NOT_FOUND
#else
  const int missing = ENOENT;
#endif
  for (const Case& c : {Case{"missing", "Cannot open " + dir_ / "missing" + ": " + SystemErrorReason(missing)},
                        Case{"folder", "Cannot open " + dir_ / "folder" + ": Is a directory"},
                        Case{"blocked", "Cannot create " + dir_ / "blocked.bvx" + ": Is a directory"}}) {
    try {
      Compress(c.name);
      ADD_FAILURE() << c.name << ": expected an error";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), c.expected);
    }
    EXPECT_EQ(dir_.Snapshot(), before) << c.name;
  }
}

TEST_F(FileOperationsTest, TargetThatIsADirectoryIsNeverReplaced) {
  dir_.Write("d", "data data data");
  state_.SetDeleteCompressed(true);
  ASSERT_EQ(Compress("d"), test::kConverted);
  std::filesystem::create_directory(dir_.Path() / "d");
  dir_.Write("d/inside", "keep me");
  test::SetLocalMtime(dir_ / "d", 2000, 1, 1);
  const auto before = dir_.Snapshot();
  EXPECT_THROW(Decompress("d.bvx"), FileError);
  EXPECT_EQ(dir_.Snapshot(), before);
  EXPECT_EQ(dir_.Read("d/inside"), test::ToBytes("keep me"));
}

#ifndef _WIN32
// A file made from another takes over its permission bits, whatever the
// umask, and (where the process may give them: the tests run as root) its
// owner and group, as gzip does: a private file gives a private .bvx and
// back, a shared one stays shared, an executable stays executable.
TEST_F(FileOperationsTest, NewFilesTakeTheirSourcesPermissionsAndOwner) {
  struct Case {
    mode_t source;
    mode_t umask;
    uid_t owner;
    gid_t group;
  };
  for (const Case& c : {Case{0600, 022, 0, 0}, Case{0640, 022, 65534, 0}, Case{0644, 077, 0, 65534},
                        Case{0755, 022, 65534, 65534}, Case{0604, 0, 0, 0}}) {
    SCOPED_TRACE(::testing::Message() << std::oct << c.source << " under umask " << c.umask);
    const mode_t saved = ::umask(c.umask);
    const std::string path = dir_.Write("a.txt", "private words");
    ASSERT_EQ(::chmod(path.c_str(), c.source), 0);
    ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(Compress("a.txt"), test::kConverted);
    struct stat bvx {};
    ASSERT_EQ(::stat((dir_ / "a.txt.bvx").c_str(), &bvx), 0);
    EXPECT_EQ(bvx.st_mode & 07777, c.source);
    EXPECT_EQ(bvx.st_uid, c.owner);
    EXPECT_EQ(bvx.st_gid, c.group);
    ASSERT_EQ(Decompress("a.txt.bvx"), test::kConverted);
    struct stat restored {};
    ASSERT_EQ(::stat(path.c_str(), &restored), 0);
    EXPECT_EQ(restored.st_mode & 07777, c.source);
    EXPECT_EQ(restored.st_uid, c.owner);
    EXPECT_EQ(restored.st_gid, c.group);
    ::umask(saved);
  }
}
#endif

TEST_F(FileOperationsTest, FileNamingItselfIsNotReplacedByItsContents) {
  dir_.Write("self", "payload payload");
  ASSERT_EQ(Compress("self"), test::kConverted);
  BvxFile bvx = ParseBvx("self.bvx");
  bvx.name = "self.bvx";
  dir_.Write("self.bvx", bvx.Serialize());
  test::SetLocalMtime(dir_ / "self.bvx", 1990, 1, 1);
  const auto before = dir_.Snapshot();
  EXPECT_THROW(Decompress("self.bvx"), Error);
  EXPECT_EQ(dir_.Snapshot(), before);
}

}  // namespace
}  // namespace brevox::detail
