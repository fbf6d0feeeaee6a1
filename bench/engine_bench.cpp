// In-process throughput of the compression engine: the fast block encoder,
// the reference (chain-walk) encoder and the block decoder, on every corpus
// file, their concatenation and generated worst cases.
//
//   engine_bench [--corpus DIR] [--size BYTES] [--runs N] [--no-reference]
//                [--wall] [--write-inputs DIR] [--levels]
//   engine_bench --small [--corpus DIR] [--runs N] [--wall]
//
// --levels: instead, each compression level's encoding speed and ratio on
// every input (each checked by decoding), and the total size of the sample
// files at each level against the default level.
//
// Each figure is the median of N runs (default 5; the reference encoder
// runs at most 3 times on inputs where it is slow). Times are the thread's
// CPU time, which other processes on a busy machine disturb much less than
// wall-clock time; --wall measures wall-clock time instead. MB/s counts
// 10^6 input bytes per second. "ratio" is the compressed size (packed bytes plus the
// 4-byte header of each block record) over the input size. --write-inputs
// saves the generated inputs and the concatenation so other tools can be
// timed on exactly the same bytes.
//
// --small times whole small files instead (reset, then every block), in
// microseconds per file: the first bytes of alice29.txt, where the model's
// first rebuilds and the per-file set-up outweigh the token loops.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/block_decoder.h"
#include "engine/block_encoder.h"
#include "engine/reference/reference_block_encoder.h"

namespace {

using brevox::detail::kBlockSize;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

struct Block {
  int raw_length;
  Bytes packed;
};

struct Input {
  std::string name;
  Bytes bytes;
};

bool g_wall_clock = false;

double Seconds() {
  if (g_wall_clock) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

template <class Encoder>
std::vector<Block> Encode(Encoder& encoder, const Bytes& input, int level = brevox::detail::kDefaultLevel) {
  encoder.SetLevel(level);
  encoder.Reset();
  std::vector<Block> blocks;
  blocks.reserve(input.size() / kBlockSize + 1);
  for (std::size_t done = 0; done < input.size();) {
    const int n = static_cast<int>(std::min<std::size_t>(kBlockSize, input.size() - done));
    std::memcpy(encoder.Window().CurrentBlock(), input.data() + done, static_cast<std::size_t>(n));
    const std::uint32_t packed = encoder.EncodeBlock(n, done == 0);
    blocks.push_back({n, Bytes(encoder.PackedBytes(), encoder.PackedBytes() + packed)});
    encoder.Window().ShiftBlock(n);
    done += static_cast<std::size_t>(n);
  }
  return blocks;
}

bool Decode(brevox::detail::BlockDecoder& decoder, const std::vector<Block>& blocks, Bytes& output) {
  decoder.Reset();
  output.clear();
  for (const Block& block : blocks) {
    std::memcpy(decoder.PackedBytes(), block.packed.data(), block.packed.size());
    if (decoder.DecodeBlock(block.raw_length, static_cast<std::uint32_t>(block.packed.size()),
                            &block == &blocks.front()) != brevox::detail::DecodeStatus::kOk) {
      return false;
    }
    const std::uint8_t* bytes = decoder.Window().CurrentBlock();
    output.insert(output.end(), bytes, bytes + block.raw_length);
    decoder.Window().ShiftBlock(block.raw_length);
  }
  return true;
}

// Median seconds of `runs` calls of `work`, stopping early once `budget`
// seconds have been spent (at least one run).
template <class Work>
double MedianSeconds(int runs, double budget, Work&& work) {
  std::vector<double> times;
  const double start = Seconds();
  for (int i = 0; i < runs; ++i) {
    const double t0 = Seconds();
    work();
    times.push_back(Seconds() - t0);
    if (Seconds() - start > budget) break;
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes RandomFrom(const std::string& letters, std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(letters[pick(rng)]);
  return out;
}

std::vector<Input> Generated(std::size_t size) {
  std::string all_bytes(256, '\0');
  for (int i = 0; i < 256; ++i) all_bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
  Bytes pattern(size);
  const std::string period = "abcdefg";
  for (std::size_t i = 0; i < size; ++i) pattern[i] = static_cast<std::uint8_t>(period[i % period.size()]);
  return {
      {"gen:acgt", RandomFrom("ACGT", size, 1)},
      {"gen:bytes01", RandomFrom(std::string("\0\1", 2), size, 2)},
      {"gen:run", Bytes(size, 'a')},
      {"gen:pattern7", pattern},
      {"gen:random", RandomFrom(all_bytes, size, 3)},
  };
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: engine_bench [--corpus DIR] [--size BYTES] [--runs N] [--no-reference]\n"
               "                    [--wall] [--write-inputs DIR] [--levels]\n"
               "       engine_bench --small [--corpus DIR] [--runs N] [--wall]\n");
  std::exit(2);
}

// Microseconds per file for the first bytes of `text`, encoded and decoded
// in-process; each timed run repeats the file enough times to take about
// 20 ms.
int SmallInputs(const Bytes& text, int runs) {
  auto encoder = std::make_unique<brevox::detail::BlockEncoder>();
  auto decoder = std::make_unique<brevox::detail::BlockDecoder>();
  std::printf("%s time per file, median of %d runs\n", g_wall_clock ? "wall-clock" : "CPU", runs);
  std::printf("%-10s %12s %12s  %s\n", "bytes", "enc us", "dec us", "check");
  bool all_good = true;
  for (const std::size_t size : {std::size_t{1}, std::size_t{100}, std::size_t{1024}, std::size_t{8192}}) {
    const Bytes input(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(size, text.size())));
    std::vector<Block> blocks = Encode(*encoder, input);
    Bytes output;
    const bool good = Decode(*decoder, blocks, output) && output == input;
    all_good = all_good && good;
    const int repeats = static_cast<int>(std::max<std::size_t>(1, 20'000'000 / (100 * size + 20'000)));
    const double enc = MedianSeconds(runs, 1e9, [&] {
      for (int r = 0; r < repeats; ++r) blocks = Encode(*encoder, input);
    });
    const double dec = MedianSeconds(runs, 1e9, [&] {
      for (int r = 0; r < repeats; ++r) Decode(*decoder, blocks, output);
    });
    std::printf("%-10zu %12.2f %12.2f  %s\n", input.size(), 1e6 * enc / repeats, 1e6 * dec / repeats,
                good ? "ok" : "MISMATCH");
  }
  return all_good ? 0 : 1;
}

std::size_t CompressedSize(const std::vector<Block>& blocks) {
  std::size_t size = 0;
  for (const Block& b : blocks) size += b.packed.size() + 4;
  return size;
}

// Every level's speed and ratio on every input; the sample files' total
// size at each level against the default. Levels with the same settings
// are shown once.
bool CompareLevels(const std::vector<Input>& inputs, std::size_t sample_files, int runs) {
  const std::vector<int> levels = {1, 2, 3, brevox::detail::kDefaultLevel, 9};
  auto encoder = std::make_unique<brevox::detail::BlockEncoder>();
  auto decoder = std::make_unique<brevox::detail::BlockDecoder>();
  std::printf("%s time, median of %d runs; MB/s = 10^6 input bytes per second; ratio = compressed / input\n",
              g_wall_clock ? "wall-clock" : "CPU", runs);
  std::printf("%-22s", "input");
  for (int level : levels) std::printf("  %5s%-2d MB/s  ratio", "level", level);
  std::printf("\n");
  std::vector<std::size_t> totals(levels.size(), 0);
  std::vector<double> seconds(levels.size(), 0);
  std::size_t total_in = 0;
  bool all_good = true;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& input = inputs[i];
    const double mb = static_cast<double>(input.bytes.size()) / 1e6;
    std::printf("%-22s", input.name.c_str());
    for (std::size_t l = 0; l < levels.size(); ++l) {
      std::vector<Block> blocks;
      const double enc = MedianSeconds(runs, 1e9, [&] { blocks = Encode(*encoder, input.bytes, levels[l]); });
      Bytes output;
      const bool good = Decode(*decoder, blocks, output) && output == input.bytes;
      all_good = all_good && good;
      const std::size_t size = CompressedSize(blocks);
      if (i < sample_files) {
        totals[l] += size;
        seconds[l] += enc;
      }
      std::printf("  %11.1f %6.3f%s", mb / enc, static_cast<double>(size) / static_cast<double>(input.bytes.size()),
                  good ? "" : " MISMATCH");
    }
    if (i < sample_files) total_in += input.bytes.size();
    std::printf("\n");
    std::fflush(stdout);
  }
  const std::size_t reference =
      static_cast<std::size_t>(std::find(levels.begin(), levels.end(), brevox::detail::kDefaultLevel) - levels.begin());
  std::printf("\nsample files in total (%zu bytes):\n%-8s %12s %10s %10s %10s\n", total_in, "level", "bytes",
              "vs default", "MB/s", "speed-up");
  for (std::size_t l = 0; l < levels.size(); ++l) {
    std::printf("%-8d %12zu %+9.2f%% %10.1f %9.2fx\n", levels[l], totals[l],
                100.0 * (static_cast<double>(totals[l]) / static_cast<double>(totals[reference]) - 1),
                static_cast<double>(total_in) / 1e6 / seconds[l], seconds[reference] / seconds[l]);
  }
  return all_good;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path corpus = BREVOX_TESTDATA_DIR;
  std::size_t generated_size = 1u << 20;
  int runs = 5;
  bool reference = true;
  bool levels = false;
  fs::path write_dir;
  bool small = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (arg == "--corpus")
      corpus = value();
    else if (arg == "--size")
      generated_size = std::stoul(value());
    else if (arg == "--runs")
      runs = std::max(1, std::stoi(value()));
    else if (arg == "--no-reference")
      reference = false;
    else if (arg == "--wall")
      g_wall_clock = true;
    else if (arg == "--write-inputs")
      write_dir = value();
    else if (arg == "--small")
      small = true;
    else if (arg == "--levels")
      levels = true;
    else
      Usage();
  }

  if (small) {
    const Bytes text = ReadFile(corpus / "alice29.txt");
    if (text.empty()) {
      std::fprintf(stderr, "engine_bench: no alice29.txt in %s\n", corpus.string().c_str());
      return 1;
    }
    return SmallInputs(text, runs);
  }

  std::vector<Input> inputs;
  std::vector<fs::path> files;
  if (fs::is_directory(corpus)) {
    for (const auto& entry : fs::directory_iterator(corpus)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "engine_bench: no sample files in %s\n", corpus.string().c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());
  Bytes concatenation;
  for (const auto& file : files) {
    inputs.push_back({file.filename().string(), ReadFile(file)});
    concatenation.insert(concatenation.end(), inputs.back().bytes.begin(), inputs.back().bytes.end());
  }
  if (!concatenation.empty()) inputs.push_back({"corpus (all files)", concatenation});
  for (Input& g : Generated(generated_size)) inputs.push_back(std::move(g));

  if (!write_dir.empty()) {
    fs::create_directories(write_dir);
    for (const Input& input : inputs) {
      if (input.name.rfind("gen:", 0) != 0 && input.name != "corpus (all files)") continue;
      std::string file = input.name == "corpus (all files)" ? "corpus_all" : input.name.substr(4);
      std::ofstream out(write_dir / file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(input.bytes.data()), static_cast<std::streamsize>(input.bytes.size()));
    }
  }

  if (levels) return CompareLevels(inputs, files.size(), runs) ? 0 : 1;

  auto encoder = std::make_unique<brevox::detail::BlockEncoder>();
  auto reference_encoder = std::make_unique<brevox::detail::ReferenceBlockEncoder>();
  auto decoder = std::make_unique<brevox::detail::BlockDecoder>();

  std::printf("%s time, median of %d runs; MB/s = 10^6 input bytes per second\n", g_wall_clock ? "wall-clock" : "CPU",
              runs);
  std::printf("%-22s %10s %7s %11s %11s %11s  %s\n", "input", "bytes", "ratio", "enc MB/s", "ref enc", "dec MB/s",
              "check");
  bool all_good = true;
  for (const Input& input : inputs) {
    const double mb = static_cast<double>(input.bytes.size()) / 1e6;
    std::vector<Block> blocks;
    const double enc = MedianSeconds(runs, 1e9, [&] { blocks = Encode(*encoder, input.bytes); });

    std::size_t compressed = 0;
    for (const Block& b : blocks) compressed += b.packed.size() + 4;

    Bytes output;
    bool decoded = true;
    const double dec = MedianSeconds(runs, 1e9, [&] { decoded = Decode(*decoder, blocks, output) && decoded; });
    bool good = decoded && output == input.bytes;

    double ref = 0;
    if (reference) {
      std::vector<Block> reference_blocks;
      ref = MedianSeconds(std::min(runs, 3), 5.0, [&] { reference_blocks = Encode(*reference_encoder, input.bytes); });
      good = good && reference_blocks.size() == blocks.size() &&
             std::equal(blocks.begin(), blocks.end(), reference_blocks.begin(),
                        [](const Block& a, const Block& b) { return a.packed == b.packed; });
    }
    all_good = all_good && good;

    char ref_text[32] = "-";
    if (reference) std::snprintf(ref_text, sizeof ref_text, "%11.1f", mb / ref);
    std::printf("%-22s %10zu %7.3f %11.1f %11s %11.1f  %s\n", input.name.c_str(), input.bytes.size(),
                static_cast<double>(compressed) / static_cast<double>(input.bytes.size()), mb / enc, ref_text, mb / dec,
                good ? "ok" : "MISMATCH");
    std::fflush(stdout);
  }
  return all_good ? 0 : 1;
}
