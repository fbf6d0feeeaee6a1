// Fuzz target: reading a whole .bvx file from memory, the way a
// decompression reads it, with and without a password.
//
// Any input must end in one of the reader's outcomes: not a compressed file,
// a refused password, a failed check value, a DamagedFileError, or the end
// of a file whose blocks add up to the stored size. Anything else (another
// exception, a sanitizer report, a broken property) is a crash.
#include <cstdint>
#include <string>

#include "container/bvx_reader.h"
#include "container/byte_stream.h"
#include "container/container_format.h"
#include "container/errors.h"
#include "fuzz/fuzz_input.h"
#include "container/scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevox;
  using namespace brevox::fuzz;
  if (size == 0) return 0;
  const std::string key = FuzzKey(data[0]);
  MemorySource source({data + 1, size - 1});
  BvxReader reader(source, "fuzz.bvx");
  try {
    if (!reader.ReadMagic()) return 0;
    const std::uint8_t flags = reader.ReadFlags();
    // A decompression refuses a scrambled file before going on without a
    // usable key.
    if ((flags & kScrambledFlag) != 0 && !IsUsableKey(key)) return 0;
    const ContainerHeader header = reader.ReadHeaderFields(flags);
    FUZZ_CHECK(!IsUnsafeStoredName(header.name), "only plain names are accepted");
    FUZZ_CHECK(header.original_size > 0, "a stored size of 0 is rejected");
    reader.ReadCheckValue();

    std::uint64_t total = 0;
    for (;;) {
      const BvxReader::Next next = reader.ReadBlock(key);
      if (next == BvxReader::Next::kChecksumMismatch) {
        FUZZ_CHECK(total == 0, "only the first block is checked");
        return 0;
      }
      if (next == BvxReader::Next::kEnd) break;
      const std::size_t n = reader.BlockBytes().size();
      FUZZ_CHECK(n >= 1 && n <= kBlockSize, "block length in range");
      total += n;
      FUZZ_CHECK(reader.BytesOut() == total, "bytes out count the blocks");
      FUZZ_CHECK(total <= header.original_size, "never more than the stored size");
    }
    FUZZ_CHECK(total == header.original_size, "a complete file holds the stored size");
  } catch (const DamagedFileError&) {
  }
  return 0;
}
