// CPU per message for many small messages (125 bytes by default), in this
// process: the one-shot calls (a context made for every message), reused
// contexts (C++ and C), and zstd's reused contexts on the same messages.
// Medians of 7 rounds of processor time.
//
//   small_messages [SIZE [COUNT]]
//
// The messages are SIZE-byte slices of the sample texts, each from another
// place, as log lines or records would be.
#include <brevox.h>
#include <brevox/brevox.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#if BREVOX_BENCH_ZSTD
#include <zstd.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Median over rounds of the processor time per message, in microseconds.
double PerMessage(std::size_t count, const std::function<void(std::size_t)>& one) {
  std::vector<double> rounds;
  for (int round = 0; round < 7; ++round) {
    const double start = CpuSeconds();
    for (std::size_t i = 0; i < count; ++i) one(i);
    rounds.push_back((CpuSeconds() - start) / static_cast<double>(count) * 1e6);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t size = argc > 1 ? std::stoul(argv[1]) : 125;
  const std::size_t count = argc > 2 ? std::stoul(argv[2]) : 20000;
  Bytes text;
  for (const char* name : {"alice29.txt", "asyoulik.txt", "lcet10.txt", "plrabn12.txt"}) {
    const Bytes file = ReadFile(std::string(BREVOX_TESTDATA_DIR) + "/" + name);
    text.insert(text.end(), file.begin(), file.end());
  }
  if (text.size() < size * 2) {
    std::fprintf(stderr, "small_messages: sample texts not found in %s\n", BREVOX_TESTDATA_DIR);
    return 1;
  }
  std::vector<std::span<const std::uint8_t>> messages;
  for (std::size_t i = 0; i < count; ++i) messages.emplace_back(text.data() + (i * 7919) % (text.size() - size), size);
  auto message = [&](std::size_t i) { return messages[i]; };

  std::size_t packed_total = 0;
  std::vector<Bytes> packed(count);
  for (std::size_t i = 0; i < count; ++i) packed[i] = brevox::CompressMemory(message(i), "m", 0);
  for (const Bytes& p : packed) packed_total += p.size();

  Bytes out(brevox_compress_bound(size) + 64);
  brevox::Compressor compressor;
  brevox_cctx* cctx = brevox_cctx_create();
  brevox::Decompressor decompressor;
  brevox_dctx* dctx = brevox_dctx_create();
  std::size_t sink = 0;

  std::printf("%zu messages of %zu bytes (compressed: %.1f bytes on average, header and checks included)\n", count,
              size, static_cast<double>(packed_total) / static_cast<double>(count));
  std::printf("%-52s %10s\n", "compression", "us/message");
  const double one_shot =
      PerMessage(count, [&](std::size_t i) { sink += brevox::CompressMemory(message(i), "m", 0).size(); });
  std::printf("%-52s %10.2f\n", "brevox::CompressMemory (a new context each)", one_shot);
  const double reused = PerMessage(count, [&](std::size_t i) { sink += compressor.Compress(message(i), "m", 0, out); });
  std::printf("%-52s %10.2f  (%.2f of one-shot)\n", "brevox::Compressor, reused, into a buffer", reused,
              reused / one_shot);
  const double reused_c = PerMessage(count, [&](std::size_t i) {
    std::size_t written = 0;
    brevox_compress_memory(cctx, message(i).data(), size, "m", 0, out.data(), out.size(), &written);
    sink += written;
  });
  std::printf("%-52s %10.2f  (%.2f of one-shot)\n", "brevox_compress_memory, reused brevox_cctx", reused_c,
              reused_c / one_shot);
#if BREVOX_BENCH_ZSTD
  ZSTD_CCtx* z = ZSTD_createCCtx();
  Bytes zout(ZSTD_compressBound(size));
  std::vector<Bytes> zpacked(count);
  for (const int level : {1, 3}) {
    const double zstd = PerMessage(count, [&](std::size_t i) {
      sink += ZSTD_compressCCtx(z, zout.data(), zout.size(), message(i).data(), size, level);
    });
    char label[64];
    std::snprintf(label, sizeof label, "zstd -%d, reused ZSTD_CCtx", level);
    std::printf("%-52s %10.2f  (brevox reused: %.1fx)\n", label, zstd, reused / zstd);
  }
  for (std::size_t i = 0; i < count; ++i) {
    zpacked[i].resize(ZSTD_compressBound(size));
    zpacked[i].resize(ZSTD_compressCCtx(z, zpacked[i].data(), zpacked[i].size(), message(i).data(), size, 3));
  }
#endif

  std::printf("%-52s %10s\n", "decompression", "us/message");
  const double d_one_shot =
      PerMessage(count, [&](std::size_t i) { sink += brevox::DecompressMemory(packed[i]).size(); });
  std::printf("%-52s %10.2f\n", "brevox::DecompressMemory (a new context each)", d_one_shot);
  const double d_reused = PerMessage(count, [&](std::size_t i) {
    std::size_t written = 0;
    brevox_decompress_memory(dctx, packed[i].data(), packed[i].size(), out.data(), out.size(), &written, nullptr);
    sink += written;
  });
  std::printf("%-52s %10.2f  (%.2f of one-shot)\n", "brevox_decompress_memory, reused brevox_dctx", d_reused,
              d_reused / d_one_shot);
#if BREVOX_BENCH_ZSTD
  ZSTD_DCtx* zd = ZSTD_createDCtx();
  const double zstd_d = PerMessage(count, [&](std::size_t i) {
    sink += ZSTD_decompressDCtx(zd, out.data(), out.size(), zpacked[i].data(), zpacked[i].size());
  });
  std::printf("%-52s %10.2f  (brevox reused: %.1fx)\n", "zstd, reused ZSTD_DCtx", zstd_d, d_reused / zstd_d);
  ZSTD_freeDCtx(zd);
  ZSTD_freeCCtx(z);
#else
  std::printf("(zstd not found at build time: scripts/install-deps.sh bench installs libzstd-dev)\n");
#endif
  brevox_cctx_free(cctx);
  brevox_dctx_free(dctx);
  return sink == 0;
}
