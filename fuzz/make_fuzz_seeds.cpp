// Builds starting inputs for the fuzz targets from sample files:
//
//   make_fuzz_seeds SAMPLE_DIRECTORY OUTPUT_DIRECTORY
//
// From each sample it takes a short slice, a slice just past one block and
// one just past two blocks from the middle, and writes, under
// OUTPUT_DIRECTORY/<target>/, what each target expects (see fuzz_input.h):
// the packed blocks for the decoder, .bvx files plain and scrambled for the
// reader, the raw bytes for the round trip and the encoder comparison.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "container/bvx_writer.h"
#include "container/byte_stream.h"
#include "container/container_format.h"
#include "engine/block_encoder.h"
#include "fuzz/fuzz_input.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::uint8_t kPlain = 0;
constexpr std::uint8_t kSecret = 1;  // FuzzKey(1)

void Save(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PutWord(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The control byte, then the bytes.
Bytes Prefixed(std::uint8_t control, const Bytes& bytes) {
  Bytes seed(1 + bytes.size());
  seed[0] = control;
  std::copy(bytes.begin(), bytes.end(), seed.begin() + 1);
  return seed;
}

// No model-update runs, then one record per block as the encoder made it.
Bytes DecoderSeed(const Bytes& original) {
  using namespace brevox;
  using namespace brevox::detail;
  auto encoder = std::make_unique<BlockEncoder>();
  encoder->Reset();
  Bytes seed;
  seed.push_back(0);
  for (std::size_t done = 0; done < original.size();) {
    const int n = static_cast<int>(std::min<std::size_t>(kBlockSize, original.size() - done));
    std::memcpy(encoder->Window().CurrentBlock(), original.data() + done, static_cast<std::size_t>(n));
    const std::uint32_t packed = encoder->EncodeBlock(n, done == 0);
    PutWord(seed, static_cast<std::uint32_t>(n));
    PutWord(seed, packed);
    seed.insert(seed.end(), encoder->PackedBytes(), encoder->PackedBytes() + packed);
    encoder->Window().ShiftBlock(n);
    done += static_cast<std::size_t>(n);
  }
  return seed;
}

Bytes ReaderSeed(const Bytes& original, std::uint8_t control, brevox::detail::ContentCheck check) {
  using namespace brevox;
  using namespace brevox::detail;
  const std::string key = fuzz::FuzzKey(control);
  MemorySource source(original);
  MemorySink sink;
  WriteBvx(source, sink,
           {static_cast<std::uint8_t>(key.empty() ? 0 : kScrambledFlag), static_cast<std::uint32_t>(original.size()),
            kEarliestDosDateTime, "sample"},
           key, check);
  return Prefixed(control, sink.Bytes());
}

Bytes RoundTripSeed(const Bytes& original, std::uint8_t control) { return Prefixed(control, original); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_fuzz_seeds SAMPLE_DIRECTORY OUTPUT_DIRECTORY\n");
    return 2;
  }
  const fs::path samples = argv[1];
  const fs::path out = argv[2];
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(samples)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "make_fuzz_seeds: no sample files in %s\n", samples.c_str());
    return 1;
  }

  int written = 0;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const Bytes whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (whole.empty()) continue;
    struct Slice {
      const char* tag;
      std::size_t from;
      std::size_t length;
    };
    const std::size_t middle = whole.size() / 2;
    // Just past one and two block boundaries: the paths from block to
    // block (the window carried over, the previous block searched) at the
    // least data per run. The match finder moves its tables down only every
    // few blocks; the encoder comparison's hand-made inputs reach that.
    for (const Slice& s :
         {Slice{"short", 0, 600}, Slice{"two-blocks", 0, 8703 + 600}, Slice{"middle", middle, 2 * 8703 + 300}}) {
      const std::size_t from = std::min(s.from, whole.size() - 1);
      const std::size_t to = std::min(whole.size(), from + s.length);
      const Bytes slice(whole.begin() + static_cast<std::ptrdiff_t>(from),
                        whole.begin() + static_cast<std::ptrdiff_t>(to));
      const std::string name = file.filename().string() + "." + s.tag;
      Save(out / "block_decoder_fuzzer", name, DecoderSeed(slice));
      using brevox::detail::ContentCheck;
      Save(out / "bvx_reader_fuzzer", name + ".plain", ReaderSeed(slice, kPlain, ContentCheck::kNone));
      Save(out / "bvx_reader_fuzzer", name + ".scrambled", ReaderSeed(slice, kSecret, ContentCheck::kNone));
      Save(out / "bvx_reader_fuzzer", name + ".checked", ReaderSeed(slice, kPlain, ContentCheck::kAppend));
      Save(out / "bvx_reader_fuzzer", name + ".scrambled-checked", ReaderSeed(slice, kSecret, ContentCheck::kAppend));
      Save(out / "round_trip_fuzzer", name + ".plain", RoundTripSeed(slice, kPlain));
      Save(out / "round_trip_fuzzer", name + ".scrambled",
           RoundTripSeed(slice, static_cast<std::uint8_t>(brevox::detail::fuzz::kControlScramble | kSecret)));
      Save(out / "round_trip_fuzzer", name + ".checked",
           RoundTripSeed(slice, static_cast<std::uint8_t>(brevox::detail::fuzz::kControlContentCheck | kSecret)));
      Save(out / "encoder_differential_fuzzer", name, Prefixed(brevox::detail::fuzz::kControlVerbatim, slice));
      written += 9;
    }
  }
  std::printf("make_fuzz_seeds: %d seeds from %zu samples in %s\n", written, files.size(), out.c_str());
  return 0;
}
