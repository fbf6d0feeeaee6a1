// Fuzz target: reading a whole .bvx file from memory, the way a
// decompression reads it, with and without a password, strictly and
// salvaging. A password comes as two keys to try, a wrong one first, so
// that the first block of a scrambled file is read twice.
//
// Any input must end in one of the reader's outcomes: not a compressed file,
// a refused password, a failed check value, a DamagedFileError, or the end
// of a file whose blocks add up to the stored size (and hold its content
// check, when it has one). Salvaging the same input must never raise for
// damage in the blocks, must give the strict reading's bytes where that
// succeeded, and must report damage where that failed. Anything else
// (another exception, a sanitizer report, a broken property) is a crash.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container/bvx_reader.h"
#include "container/byte_stream.h"
#include "container/container_format.h"
#include "container/errors.h"
#include "container/scrambler.h"
#include "fuzz/fuzz_input.h"

namespace brevox::detail::fuzz {
namespace {

struct Reading {
  bool header_read = false;  // magic, flags and header fields passed
  bool damaged = false;      // strict: DamagedFileError in or after the blocks
  bool checksum_mismatch = false;
  std::vector<std::uint8_t> bytes;
  std::optional<Damage> damage;  // salvaging: what was recorded
};

Reading Read(const std::uint8_t* data, std::size_t size, const std::vector<std::string>& keys, bool salvage) {
  Reading result;
  MemorySource source({data, size});
  BvxReader reader(source, "fuzz.bvx");
  if (salvage) reader.Salvage();
  try {
    if (!reader.ReadMagic()) return result;
    const std::uint8_t flags = reader.ReadFlags();
    // A decompression refuses a scrambled file before going on without a
    // usable key.
    for (const std::string& key : keys) {
      if ((flags & kScrambledFlag) != 0 && !IsUsableKey(key)) return result;
    }
    const ContainerHeader header = reader.ReadHeaderFields(flags);
    FUZZ_CHECK(!IsUnsafeStoredName(header.name), "only plain names are accepted");
    FUZZ_CHECK(header.original_size > 0, "a stored size of 0 is rejected");
    reader.ReadCheckValue();
    result.header_read = true;
  } catch (const DamagedFileError&) {
    return result;
  }
  try {
    for (;;) {
      const BvxReader::Next next = reader.ReadBlock(keys);
      if (next == BvxReader::Next::kChecksumMismatch) {
        FUZZ_CHECK(!salvage, "salvaging goes past the check value");
        FUZZ_CHECK(result.bytes.empty(), "only the first block is checked");
        result.checksum_mismatch = true;
        return result;
      }
      if (next == BvxReader::Next::kEnd) break;
      const auto block = reader.BlockBytes();
      FUZZ_CHECK(!block.empty() && block.size() <= kBlockSize, "block length in range");
      result.bytes.insert(result.bytes.end(), block.begin(), block.end());
      FUZZ_CHECK(reader.BytesOut() == result.bytes.size(), "bytes out count the blocks");
      FUZZ_CHECK(result.bytes.size() <= reader.Header().original_size, "never more than the stored size");
    }
  } catch (const DamagedFileError&) {
    FUZZ_CHECK(!salvage, "salvaging records damage instead of raising it");
    result.damaged = true;
    return result;
  }
  result.damage = reader.FirstDamage();
  FUZZ_CHECK(salvage || !result.damage, "only salvaging records damage");
  if (!result.damage) {
    FUZZ_CHECK(result.bytes.size() == reader.Header().original_size, "a complete file holds the stored size");
  }
  return result;
}

}  // namespace
}  // namespace brevox::detail::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevox::detail::fuzz;
  if (size == 0) return 0;
  const std::string key = FuzzKey(data[0]);
  const std::vector<std::string> keys = {key + "?", key};
  const Reading strict = Read(data + 1, size - 1, keys, false);
  if (!strict.header_read) return 0;
  const Reading salvaged = Read(data + 1, size - 1, keys, true);
  FUZZ_CHECK(salvaged.header_read, "salvaging reads the same header");
  if (!strict.damaged && !strict.checksum_mismatch) {
    FUZZ_CHECK(!salvaged.damage, "no damage where the strict reading found none");
    FUZZ_CHECK(salvaged.bytes == strict.bytes, "salvaging gives what the strict reading gave");
  } else {
    FUZZ_CHECK(salvaged.damage.has_value(), "salvaging reports the damage");
    // The strict reading keeps the blocks before the damage; salvaging keeps
    // at least those, byte for byte.
    FUZZ_CHECK(salvaged.bytes.size() >= strict.bytes.size(), "salvaging keeps every block read before the damage");
    FUZZ_CHECK(std::equal(strict.bytes.begin(), strict.bytes.end(), salvaged.bytes.begin()),
               "salvaging decodes what the strict reading decoded before the damage");
  }
  return 0;
}
