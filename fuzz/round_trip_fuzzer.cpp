// Fuzz target: any bytes compressed into memory at any level and read back
// must come back exactly, scrambled or not, with the content check or
// without. Reading a scrambled result with another
// password must end in one of the reader's outcomes, never in a crash.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "container/bvx_reader.h"
#include "container/bvx_writer.h"
#include "container/byte_stream.h"
#include "container/container_format.h"
#include "container/errors.h"
#include "fuzz/fuzz_input.h"

namespace brevox::detail::fuzz {
namespace {

// Reads `file` to its end; the decoded bytes, or nothing when the reader
// stops at a failed check value or damage.
std::vector<std::uint8_t> ReadBack(const std::vector<std::uint8_t>& file, const std::string& key, bool& complete,
                                   bool* had_check = nullptr) {
  MemorySource source(file);
  BvxReader reader(source, "fuzz.bvx");
  std::vector<std::uint8_t> out;
  complete = false;
  try {
    FUZZ_CHECK(reader.ReadMagic(), "magic");
    reader.ReadHeaderFields(reader.ReadFlags());
    reader.ReadCheckValue();
    for (;;) {
      const BvxReader::Next next = reader.ReadBlock(std::span<const std::string>(&key, 1));
      if (next == BvxReader::Next::kChecksumMismatch) return {};
      if (next == BvxReader::Next::kEnd) break;
      const auto block = reader.BlockBytes();
      out.insert(out.end(), block.begin(), block.end());
    }
  } catch (const DamagedFileError&) {
    return {};
  }
  complete = true;
  if (had_check != nullptr) *had_check = reader.HasContentCheck();
  return out;
}

}  // namespace
}  // namespace brevox::detail::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevox;
  using namespace brevox::detail;
  using namespace brevox::detail::fuzz;
  // An empty original makes no compressed file at all.
  if (size < 2) return 0;
  const std::uint8_t control = data[0];
  const bool scramble = (control & kControlScramble) != 0;
  std::string key = FuzzKey(control);
  if (scramble && key.empty()) key = "secret";
  const std::vector<std::uint8_t> original(data + 1, data + size);

  MemorySource source(original);
  MemorySink sink;
  const ContainerHeader header{static_cast<std::uint8_t>(scramble ? kScrambledFlag : 0),
                               static_cast<std::uint32_t>(original.size()), kEarliestDosDateTime, "original"};
  const bool checked = (control & kControlContentCheck) != 0;
  const StreamTotals totals = WriteBvx(source, sink, header, key, checked ? ContentCheck::kAppend : ContentCheck::kNone,
                                       {}, 1, FuzzLevel(control));
  FUZZ_CHECK(totals.bytes_in == original.size(), "every byte was read");

  bool complete = false;
  bool had_check = false;
  FUZZ_CHECK(ReadBack(sink.Bytes(), key, complete, &had_check) == original, "the original comes back");
  FUZZ_CHECK(complete, "the compressed file reads to its end");
  FUZZ_CHECK(had_check == checked, "the content check is found where it was written");
  if (scramble) ReadBack(sink.Bytes(), key + "x", complete);
  return 0;
}
