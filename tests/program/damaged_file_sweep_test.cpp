// The real program on systematically damaged compressed files: every
// truncation length (sampled inside long runs of packed bytes), byte flips
// at every header and block-record offset, and flips at sampled offsets of
// the packed streams.
//
// Only the first block is checked by the format, so damage further on may
// decode to other bytes. Every case must end in one of two ways:
//  - success: the file under its stored name, complete at the stored size
//    (and exactly the original when no block record was touched), the
//    compressed file deleted;
//  - a one-line message and a non-zero status, with the folder exactly as
//    it was (the older file at the target kept, the compressed file kept).
// And never: a crash, a file outside the folder, a temporary file left.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <brevox/brevox.h>

#include "container/container_format.h"
#include "container/dos_time.h"
#include "container/file_operations.h"
#include "container/text_policy.h"
#include "tests/support/brevox_program.h"
#include "tests/support/bvx_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"
#include "tests/support/test_host.h"

namespace brevox::detail {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ProgramResult;
using test::TempDir;

constexpr char kName[] = "doc";
constexpr char kKey[] = "sweep key";
const Bytes kOlder = test::ToBytes("an older version of the document");

struct SweepFile {
  const char* label;
  Bytes original;
  bool scrambled;
};

void PrintTo(const SweepFile& file, std::ostream* out) { *out << file.label; }

struct Damage {
  std::string what;
  Bytes bytes;
  std::size_t offset;  // first byte changed (or the cut length)
  bool cut;
};

// Every truncation in [from, to), or `samples` of them spread evenly.
void AddCuts(std::vector<Damage>& out, const Bytes& valid, std::size_t from, std::size_t to,
             std::size_t samples = SIZE_MAX) {
  const std::size_t count = to > from ? to - from : 0;
  const std::size_t step = count > samples ? (count + samples - 1) / samples : 1;
  for (std::size_t length = from; length < to; length += step) {
    out.push_back({"cut to " + std::to_string(length) + " bytes",
                   Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length)), length, true});
  }
}

void AddFlip(std::vector<Damage>& out, const Bytes& valid, std::size_t offset, std::uint8_t mask) {
  Bytes bytes = valid;
  bytes[offset] ^= mask;
  out.push_back({"byte " + std::to_string(offset) + " xor " + std::to_string(mask), std::move(bytes), offset, false});
}

std::vector<Damage> DamagesOf(const Bytes& valid) {
  const test::BvxFile parsed = test::BvxFile::Parse(valid);
  const std::size_t header_end = 12 + parsed.name.size() + 4;  // through the check value
  std::vector<std::size_t> record_starts;
  for (std::size_t at = header_end; at < valid.size();) {
    record_starts.push_back(at);
    at += kBlockRecordHeaderSize + GetLittleEndian16(&valid[at + 2]);
  }
  std::vector<Damage> damages;
  std::set<std::size_t> exact_cuts;  // around every field boundary
  for (std::size_t length = 0; length <= header_end + kBlockRecordHeaderSize; ++length) exact_cuts.insert(length);
  for (std::size_t start : record_starts) {
    for (std::size_t length = start > 8 ? start - 8 : 0; length < start + 12; ++length) exact_cuts.insert(length);
  }
  for (std::size_t length = valid.size() - 8; length < valid.size(); ++length) exact_cuts.insert(length);
  for (std::size_t length : exact_cuts) {
    if (length < valid.size()) AddCuts(damages, valid, length, length + 1);
  }
  AddCuts(damages, valid, 0, valid.size(), 120);

  std::vector<std::size_t> header_offsets;
  for (std::size_t at = 0; at < header_end; ++at) header_offsets.push_back(at);
  for (std::size_t start : record_starts) {
    for (std::size_t i = 0; i < kBlockRecordHeaderSize; ++i) header_offsets.push_back(start + i);
  }
  for (std::size_t offset : header_offsets) {
    for (std::uint8_t mask : {0x01, 0x80, 0xFF}) AddFlip(damages, valid, offset, mask);
  }

  // Packed bytes: every one in a short file, a sample in a long one.
  std::vector<std::size_t> stream_offsets;
  for (std::size_t i = 0; i < record_starts.size(); ++i) {
    const std::size_t end = i + 1 < record_starts.size() ? record_starts[i + 1] : valid.size();
    for (std::size_t at = record_starts[i] + kBlockRecordHeaderSize; at < end; ++at) stream_offsets.push_back(at);
  }
  std::mt19937 rng(2024);
  if (stream_offsets.size() > 200) {
    std::shuffle(stream_offsets.begin(), stream_offsets.end(), rng);
    stream_offsets.resize(200);
  }
  std::uniform_int_distribution<int> mask(1, 255);
  for (std::size_t offset : stream_offsets) AddFlip(damages, valid, offset, static_cast<std::uint8_t>(mask(rng)));
  return damages;
}

class DamagedFileSweepTest : public ::testing::TestWithParam<SweepFile> {};

TEST_P(DamagedFileSweepTest, EveryDamageEndsInAWholeFileOrAClearErrorWithNothingLost) {
  const SweepFile& file = GetParam();

  // The program, with the standard key beside it for scrambled files.
  TempDir program_dir;
  const std::string program = program_dir / "brevox";
  fs::copy_file(BREVOX_PROGRAM, program);
  if (file.scrambled) program_dir.Write("readme.txt", kKey);

  // A valid compressed file, made by the library.
  TempDir source;
  test::TestHost state;
  state.SetDeleteOriginal(false);
  if (file.scrambled) {
    state.SetPassword(kKey);
    state.SetScrambleFlag(1);
  }
  const std::string original_path = source.Write(kName, file.original);
  test::SetLocalMtime(original_path, 2016, 6, 1);
  const DosDateTime stored_time = ToDosDateTime(test::MtimeOf(original_path));
  ASSERT_EQ(CompressFile(original_path, state), test::kConverted);
  const Bytes valid = source.Read(std::string(kName) + ".bvx");
  const std::size_t records_start = 12 + std::string(kName).size() + 4;

  // The program runs in `cwd`; the files sit in `folder`; both in `root`,
  // so anything written elsewhere shows up as a third entry or in `cwd`.
  TempDir root;
  const fs::path folder = root.Path() / "folder";
  const fs::path cwd = root.Path() / "cwd";
  fs::create_directory(cwd);

  // Under the sanitizers each run costs several times as much: every fifth case.
  const std::size_t stride = BREVOX_SANITIZED ? 5 : 1;
  const std::vector<Damage> all = DamagesOf(valid);
  std::vector<Damage> damages;
  for (std::size_t i = 0; i < all.size(); i += stride) damages.push_back(all[i]);
  std::map<std::string, int> outcomes;
  for (const Damage& damage : damages) {
    SCOPED_TRACE(std::string(file.label) + ", " + damage.what);
    fs::remove_all(folder);
    fs::create_directory(folder);
    TempDir::WriteFile(folder / kName, kOlder);
    test::SetLocalMtime(folder / kName, 2000, 1, 1);
    const std::string bvx = (folder / kName).string() + ".bvx";
    TempDir::WriteFile(bvx, damage.bytes);
    const auto before = TempDir::SnapshotOf(folder);

    const ProgramResult result = test::RunBrevox({bvx}, cwd.string(), program);

    ASSERT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(fs::directory_iterator(cwd), fs::directory_iterator()) << "a file in the working directory";
    EXPECT_EQ(std::distance(fs::directory_iterator(root.Path()), fs::directory_iterator()), 2)
        << "a file beside the folder";
    EXPECT_TRUE(test::TemporaryFiles(folder).empty());

    if (result.exit_status != 0) {
      ++outcomes["error " + std::to_string(result.exit_status)];
      EXPECT_TRUE(test::IsOneMessageLine(result.err)) << result.err;
      EXPECT_EQ(TempDir::SnapshotOf(folder), before);
      continue;
    }
    // Success: the header as damaged says what must have been written.
    EXPECT_EQ(result.err, "");
    ASSERT_GE(damage.bytes.size(), records_start);
    // A name byte flipped beyond ASCII is read in the code page.
    const std::string name =
        TextPolicy().ToText(std::string(damage.bytes.begin() + 12, damage.bytes.begin() + 12 + damage.bytes[11]));
    const std::uint32_t size = GetLittleEndian32(&damage.bytes[3]);
    const auto after = TempDir::SnapshotOf(folder);
    EXPECT_FALSE(after.count(std::string(kName) + ".bvx")) << "the compressed file is deleted";
    ASSERT_TRUE(after.count(name)) << "no file named " << name;
    EXPECT_EQ(after.size(), name == kName ? 1u : 2u);
    if (name != kName) {
      EXPECT_EQ(after.at(kName), kOlder);
    }
    EXPECT_EQ(after.at(name).size(), size);
    const bool records_touched = damage.cut || damage.offset >= records_start;
    if (!records_touched) {
      ++outcomes["restored"];
      EXPECT_EQ(after.at(name), file.original);
      const bool time_touched = damage.offset >= 7 && damage.offset < 11;
      if (!time_touched) {
        EXPECT_EQ(ToDosDateTime(test::MtimeOf((folder / name).string())), stored_time);
      }
    } else {
      ++outcomes[after.at(name) == file.original ? "restored" : "complete, other bytes"];
    }
  }
  std::string summary;
  for (const auto& [outcome, count] : outcomes) summary += " " + outcome + ": " + std::to_string(count) + ";";
  std::printf("%s: %zu damaged files;%s\n", file.label, damages.size(), summary.c_str());
  EXPECT_GT(outcomes["restored"], 0) << "flips in the time stamp decode as before";
}

Bytes Report(std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "entry " + std::to_string(line * 7919 % 1000) + ": the sweep keeps every file intact\n";
  }
  text.resize(size);
  return test::ToBytes(text);
}

const auto kSweepFiles =
    ::testing::Values(SweepFile{"small", Report(300), false}, SweepFile{"three blocks", Report(2 * 8703 + 900), false},
                      SweepFile{"scrambled, two blocks", Report(8703 + 400), true});

std::string SweepFileName(const ::testing::TestParamInfo<SweepFile>& file) {
  return std::string(file.param.scrambled ? "Scrambled" : "") +
         (file.param.original.size() > 8703 ? "MultiBlock" : "Small");
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFileSweepTest, kSweepFiles, SweepFileName);

// The same damage on files bvx writes, which end with the content check:
// bvx -d either gives back exactly the original (under the stored name,
// which the format cannot check) or refuses with the folder as it was.
// Never the status 0 with other bytes. --salvage then writes what it can,
// says where the damage is, and keeps the compressed file.
class BvxDamagedFileSweepTest : public ::testing::TestWithParam<SweepFile> {};

TEST_P(BvxDamagedFileSweepTest, EveryDamageEndsInTheOriginalOrARefusal) {
  const SweepFile& file = GetParam();
  CompressOptions options;
  options.scramble = file.scrambled;
  options.password = file.scrambled ? kKey : "";
  const Bytes valid = CompressMemory(file.original, kName, 1465000000, options);
  const std::vector<std::string> environment = {std::string("BVX_PASSWORD=") + kKey};

  const std::size_t stride = BREVOX_SANITIZED ? 5 : 1;
  const std::vector<Damage> all = DamagesOf(valid);
  std::map<std::string, int> outcomes;
  for (std::size_t i = 0; i < all.size(); i += stride) {
    const Damage& damage = all[i];
    SCOPED_TRACE(std::string(file.label) + ", " + damage.what);
    TempDir folder;
    folder.Write("doc.bvx", damage.bytes);
    const auto before = folder.Snapshot();
    const ProgramResult result =
        test::RunProgram(BVX_PROGRAM, {"-d", "--rm", "doc.bvx"}, folder.Path().string(), environment);
    ASSERT_EQ(result.signal, 0) << result.err;
    EXPECT_TRUE(test::TemporaryFiles(folder.Path()).empty());
    if (result.exit_status != 0) {
      ++outcomes["refused"];
      EXPECT_EQ(folder.Snapshot(), before);
      if (i % 10 == 0) {
        const ProgramResult salvaged =
            test::RunProgram(BVX_PROGRAM, {"-d", "--salvage", "doc.bvx"}, folder.Path().string(), environment);
        EXPECT_EQ(salvaged.exit_status, 1);
        EXPECT_TRUE(folder.Exists("doc.bvx")) << "salvaging keeps the compressed file";
        EXPECT_EQ(salvaged.err.rfind("bvx: ", 0), 0u) << salvaged.err;
      }
      continue;
    }
    const auto after = folder.Snapshot();
    EXPECT_FALSE(after.count("doc.bvx"));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after.begin()->second == file.original) << "status 0 with other bytes";
    ++outcomes[after.begin()->first == kName ? "restored" : "restored under a damaged name"];
  }
  std::string summary;
  for (const auto& [outcome, count] : outcomes) summary += " " + outcome + ": " + std::to_string(count) + ";";
  std::printf("bvx, %s: %zu damaged files;%s\n", file.label, (all.size() + stride - 1) / stride, summary.c_str());
  // Flips the format cannot see (in the time stamp) decode as before: a bvx
  // that refused every damaged file would not pass.
  EXPECT_GT(outcomes["restored"], 0);
}

INSTANTIATE_TEST_SUITE_P(Files, BvxDamagedFileSweepTest, kSweepFiles, SweepFileName);

}  // namespace
}  // namespace brevox::detail
