// Looks for inputs on which the block encoder is slow. It generates
// structured inputs (runs of one byte, short and long periods, run lengths
// around the longest match, sparse tables, padded records, mixtures, and
// inputs built against the match finder: bucket floods, planted keys, keys
// shared by many positions, repeats just beyond reach, short random
// periods), first over a fixed grid of parameters and then at random,
// encodes each in this process and prints the slowest ones with their
// throughput.
//
// A bucket flood is a string of keys that all fall into one bucket of the
// finder's hash under given keys (engine/hash_keys.h): the constants the
// finder once hashed with ("fixed"), or keys of the flood's own ("random").
// The finder draws its keys afresh for every file, so neither should find
// it crowding a bucket.
//
//   slow_input_search [--size BYTES] [--random N] [--seed S] [--show N]
//                     [--verify] [--write DIR] [--family NAME]
//
// --size: bytes per input (default 1 MiB). --random: random inputs after the
// grid (default 200). --show: how many of the slowest to print (default 25).
// --verify: also encode each input (cut to 3 blocks) with the reference
// encoder and report any difference. --write: save the slowest input of each
// family as DIR/<family> for other tools. --family: only that family.
// --gzip: also time `gzip -6` on each input (its process's CPU time) and
// rank by the encoder's speed over gzip's, so that "slowest" means slowest
// against gzip -6.
// Times are the thread's CPU time, the best of two runs; MB/s counts 10^6
// input bytes per second.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/block_encoder.h"
#include "engine/hash_keys.h"
#include "engine/reference/block_streams.h"
#include "engine/reference/reference_block_encoder.h"

namespace {

using brevox::detail::kBlockSize;
using Bytes = std::vector<std::uint8_t>;

struct Candidate {
  std::string family;
  std::string params;
  std::function<Bytes(std::size_t)> make;
};

struct Result {
  std::string family;
  std::string params;
  double mbs;
  double ratio;
  double gzip_mbs;  // 0 without --gzip
  Bytes bytes;
  // What "slow" ranks by: MB/s, or MB/s over gzip's.
  double Rank() const { return gzip_mbs > 0 ? mbs / gzip_mbs : mbs; }
};

// CPU seconds of `gzip -6` compressing `input` (best of two runs), from the
// child's resource usage.
double GzipSeconds(const Bytes& input) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("slow_input_search-" + std::to_string(getpid()));
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  }
  double best = 1e9;
  for (int run = 0; run < 2; ++run) {
    // Spawned, not forked: a fork copies this process's page tables (it
    // holds every input made so far), and the child's CPU time, which is
    // gzip's figure here, would count that copy.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string path = file.string();
    char* const argv[] = {const_cast<char*>("gzip"), const_cast<char*>("-6"), const_cast<char*>("-c"),
                          const_cast<char*>(path.c_str()), nullptr};
    pid_t child = -1;
    const bool spawned = posix_spawnp(&child, "gzip", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (!spawned || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "slow_input_search: gzip -6 failed (is gzip installed?)\n");
      std::exit(2);
    }
    const auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    best = std::min(best, seconds(usage.ru_utime) + seconds(usage.ru_stime));
  }
  std::filesystem::remove(file);
  return best;
}

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Fills `size` bytes by repeating `unit`.
Bytes Repeat(const Bytes& unit, std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = unit[i % unit.size()];
  return out;
}

Bytes RandomUnit(std::size_t size, unsigned alphabet, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>('a' + rng() % alphabet);
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string Str(std::initializer_list<std::pair<const char*, long>> params) {
  std::string s;
  for (const auto& [name, value] : params) s += std::string(s.empty() ? "" : " ") + name + "=" + std::to_string(value);
  return s;
}

// A run of `length` bytes 'a' and one 'b', repeated.
Candidate Runs(long length) {
  return {"runs", Str({{"run", length}}), [=](std::size_t size) {
            return Repeat(Cat({Bytes(static_cast<std::size_t>(length), 'a'), Bytes{'b'}}), size);
          }};
}

// A random `period`-byte string over `alphabet` letters repeated to `length`
// bytes, then one separator byte, all repeated.
Candidate PeriodRuns(long period, long length, unsigned alphabet, std::uint32_t seed) {
  return {"period-runs", Str({{"period", period}, {"run", length}, {"alphabet", alphabet}}), [=](std::size_t size) {
            const Bytes unit = RandomUnit(static_cast<std::size_t>(period), alphabet, seed);
            return Repeat(Cat({Repeat(unit, static_cast<std::size_t>(length)), Bytes{'#'}}), size);
          }};
}

// One random string of `period` bytes repeated through the whole input.
Candidate Periodic(long period, unsigned alphabet, std::uint32_t seed) {
  return {"periodic", Str({{"period", period}, {"alphabet", alphabet}}),
          [=](std::size_t size) { return Repeat(RandomUnit(static_cast<std::size_t>(period), alphabet, seed), size); }};
}

// Two runs of different bytes, alternating.
Candidate TwoRuns(long first, long second) {
  return {"two-runs", Str({{"a", first}, {"b", second}}), [=](std::size_t size) {
            return Repeat(
                Cat({Bytes(static_cast<std::size_t>(first), 'a'), Bytes(static_cast<std::size_t>(second), 'b')}), size);
          }};
}

// Zero bytes with a random byte every `gap` bytes (a sparse table).
Candidate Sparse(long gap, std::uint32_t seed) {
  return {"sparse", Str({{"gap", gap}}), [=](std::size_t size) {
            std::mt19937 rng(seed);
            Bytes out(size, 0);
            for (std::size_t i = 0; i < size; i += static_cast<std::size_t>(gap))
              out[i] = static_cast<std::uint8_t>(rng());
            return out;
          }};
}

// Records of `used` random bytes padded with zeros to `record` bytes.
Candidate Records(long used, long record, std::uint32_t seed) {
  return {"records", Str({{"used", used}, {"record", record}}), [=](std::size_t size) {
            std::mt19937 rng(seed);
            Bytes out(size, 0);
            for (std::size_t at = 0; at < size; at += static_cast<std::size_t>(record)) {
              for (std::size_t i = 0; i < static_cast<std::size_t>(used) && at + i < size; ++i) {
                out[at + i] = static_cast<std::uint8_t>(rng());
              }
            }
            return out;
          }};
}

// Runs of random lengths in [shortest, longest] of random bytes from an
// alphabet: bitmaps, run-length-friendly images.
Candidate RandomRuns(long shortest, long longest, unsigned alphabet, std::uint32_t seed) {
  return {"random-runs", Str({{"min", shortest}, {"max", longest}, {"alphabet", alphabet}}), [=](std::size_t size) {
            std::mt19937 rng(seed);
            std::uniform_int_distribution<long> length(shortest, longest);
            Bytes out;
            out.reserve(size);
            while (out.size() < size) {
              const auto b = static_cast<std::uint8_t>('a' + rng() % alphabet);
              out.insert(out.end(), static_cast<std::size_t>(length(rng)), b);
            }
            out.resize(size);
            return out;
          }};
}

// Random text with a run of `run` equal bytes every `every` bytes.
Candidate TextWithRuns(long run, long every, std::uint32_t seed) {
  return {"text+runs", Str({{"run", run}, {"every", every}}), [=](std::size_t size) {
            Bytes out = RandomUnit(size, 16, seed);
            for (std::size_t at = 0; at < size; at += static_cast<std::size_t>(every)) {
              std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at),
                          std::min(static_cast<std::size_t>(run), size - at), std::uint8_t{' '});
            }
            return out;
          }};
}

// Distinct keys of `key_length` bytes (4 to 8) that all fall into one
// bucket of the finder's long chain under `keys`, written one after another
// and cycled: enough of them that a key comes back only after 64 KiB, so
// that no key ever finds a match (not even in gzip's window).
Candidate BucketFlood(const char* against, int key_length, std::uint64_t seed) {
  return {std::string("flood-") + against, Str({{"key", key_length}, {"seed", static_cast<long>(seed)}}),
          [=](std::size_t size) {
            const brevox::detail::HashKeys keys = std::string(against) == "fixed"
                                                      ? brevox::detail::HashKeys::Fixed()
                                                      : brevox::detail::HashKeys::FromSeed(seed);
            const std::uint64_t mask = ~std::uint64_t{0} >> (64 - 8 * key_length);
            std::mt19937_64 rng(seed);
            const std::size_t wanted = 65536 / static_cast<std::size_t>(key_length) + 1;
            const std::size_t target = brevox::detail::HashKeys::LongBucket(keys.LongKey(rng() & mask));
            std::vector<std::uint64_t> flood;
            while (flood.size() < wanted) {
              const std::uint64_t key = rng() & mask;
              if (brevox::detail::HashKeys::LongBucket(keys.LongKey(key)) == target) flood.push_back(key);
            }
            Bytes out(size);
            for (std::size_t i = 0; i < size; ++i) {
              const std::size_t unit = i / static_cast<std::size_t>(key_length);
              out[i] = static_cast<std::uint8_t>(flood[unit % flood.size()] >>
                                                 (8 * (i % static_cast<std::size_t>(key_length))));
            }
            return out;
          }};
}

// Random words of `word` bytes; before each word is used, `planted` copies
// of its first `shared` bytes, each followed by other bytes, are planted in
// the bytes just ahead of it: every search meets many candidates that match
// up to `shared` bytes and then fail.
Candidate PlantedKeys(long word, long shared, long planted, std::uint32_t seed) {
  return {"planted", Str({{"word", word}, {"shared", shared}, {"planted", planted}}), [=](std::size_t size) {
            std::mt19937 rng(seed);
            Bytes out;
            out.reserve(size + static_cast<std::size_t>((planted + 1) * word));
            while (out.size() < size) {
              Bytes w(static_cast<std::size_t>(word));
              for (auto& b : w) b = static_cast<std::uint8_t>(rng());
              for (long k = 0; k < planted; ++k) {
                out.insert(out.end(), w.begin(), w.begin() + shared);
                for (long i = shared; i < word; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
              }
              out.insert(out.end(), w.begin(), w.end());
            }
            out.resize(size);
            return out;
          }};
}

// Records that start with one of `prefixes` keys of `key_length` bytes and
// go on with random bytes: the keys are shared by thousands of positions
// whose matches end right after them.
Candidate SharedKeys(long key_length, long prefixes, long record, std::uint32_t seed) {
  return {key_length <= 3 ? "short-keys" : "long-keys",
          Str({{"key", key_length}, {"prefixes", prefixes}, {"record", record}}), [=](std::size_t size) {
            std::mt19937 rng(seed);
            std::vector<Bytes> keys(static_cast<std::size_t>(prefixes));
            for (Bytes& k : keys) {
              k.resize(static_cast<std::size_t>(key_length));
              for (auto& b : k) b = static_cast<std::uint8_t>(rng());
            }
            Bytes out;
            out.reserve(size + static_cast<std::size_t>(record));
            while (out.size() < size) {
              const Bytes& k = keys[rng() % keys.size()];
              out.insert(out.end(), k.begin(), k.end());
              for (long i = key_length; i < record; ++i) out.push_back(static_cast<std::uint8_t>(rng()));
            }
            out.resize(size);
            return out;
          }};
}

// Random bytes over an alphabet that repeat with a period just beyond the
// longest distance: every key has a candidate, none in reach.
Candidate OutOfReach(long beyond, unsigned alphabet, std::uint32_t seed) {
  return {"out-of-reach", Str({{"beyond", beyond}, {"alphabet", alphabet}}), [=](std::size_t size) {
            return Repeat(RandomUnit(static_cast<std::size_t>(kBlockSize + beyond), alphabet, seed), size);
          }};
}

// Runs of `shortest` to `longest` bytes, each a random period of 2 to
// `period` bytes over an alphabet.
Candidate ShortPeriods(long period, long shortest, long longest, unsigned alphabet, std::uint32_t seed) {
  return {"short-periods", Str({{"period", period}, {"min", shortest}, {"max", longest}, {"alphabet", alphabet}}),
          [=](std::size_t size) {
            std::mt19937 rng(seed);
            std::uniform_int_distribution<long> length(shortest, longest);
            std::uniform_int_distribution<long> pick_period(2, period);
            Bytes out;
            out.reserve(size + static_cast<std::size_t>(longest));
            while (out.size() < size) {
              Bytes unit(static_cast<std::size_t>(pick_period(rng)));
              for (auto& b : unit) b = static_cast<std::uint8_t>('a' + rng() % alphabet);
              const Bytes run = Repeat(unit, static_cast<std::size_t>(length(rng)));
              out.insert(out.end(), run.begin(), run.end());
            }
            out.resize(size);
            return out;
          }};
}

std::vector<Candidate> Grid() {
  std::vector<Candidate> grid;
  const std::vector<long> run_lengths = {1,   2,   3,   4,   8,    16,   20,   21,   32,   64,   100,  128,  150, 200,
                                         250, 255, 256, 257, 270,  275,  276,  277,  280,  300,  350,  400,  511, 512,
                                         552, 553, 600, 800, 1000, 2000, 4000, 8000, 8702, 8703, 8704, 20000};
  for (long l : run_lengths) grid.push_back(Runs(l));
  for (long period : {2L, 3L, 4L, 7L, 16L}) {
    for (long l : {20L, 100L, 150L, 276L, 277L, 300L, 400L, 600L, 1000L, 5000L}) {
      grid.push_back(PeriodRuns(period, l, 2, static_cast<std::uint32_t>(period * 1000 + l)));
    }
  }
  for (long period : {2L, 3L, 5L, 8L, 64L, 255L, 275L, 276L, 277L, 300L, 512L, 1000L, 4000L, 8000L, 8702L, 8703L, 8704L,
                      9000L, 17406L}) {
    for (unsigned alphabet : {2u, 26u}) grid.push_back(Periodic(period, alphabet, static_cast<std::uint32_t>(period)));
  }
  for (long a : {1L, 10L, 100L, 276L, 300L, 1000L}) {
    for (long b : {1L, 10L, 276L, 300L}) grid.push_back(TwoRuns(a, b));
  }
  for (long gap : {2L, 4L, 8L, 16L, 64L, 256L, 277L, 1024L, 9000L}) grid.push_back(Sparse(gap, 7));
  for (long record : {64L, 256L, 512L, 4096L}) {
    for (long used : {1L, 8L, 32L, 60L}) grid.push_back(Records(used, record, 9));
  }
  for (auto [lo, hi] : {std::pair{1L, 8L}, {8L, 64L}, {100L, 400L}, {250L, 300L}, {276L, 1000L}, {1000L, 9000L}}) {
    for (unsigned alphabet : {2u, 4u}) grid.push_back(RandomRuns(lo, hi, alphabet, 3));
  }
  for (long run : {10L, 276L, 600L}) {
    for (long every : {300L, 1000L, 9000L}) {
      if (every > run) grid.push_back(TextWithRuns(run, every, 5));
    }
  }
  for (int key : {4, 5, 6, 8}) {
    grid.push_back(BucketFlood("fixed", key, 11));
    grid.push_back(BucketFlood("random", key, 12));
  }
  for (auto [word, shared] : {std::pair{8L, 4L}, {8L, 7L}, {16L, 12L}, {32L, 20L}, {300L, 280L}}) {
    for (long planted : {4L, 32L, 200L}) grid.push_back(PlantedKeys(word, shared, planted, 13));
  }
  for (long key : {3L, 4L, 5L, 8L, 16L, 32L}) {
    for (long prefixes : {1L, 16L, 256L}) {
      for (long record : {key + 1, key + 4, 64L}) grid.push_back(SharedKeys(key, prefixes, record, 14));
    }
  }
  for (long beyond : {1L, 2L, 16L, 300L}) {
    for (unsigned alphabet : {2u, 4u, 256u}) grid.push_back(OutOfReach(beyond, alphabet, 15));
  }
  for (auto [lo, hi] : {std::pair{40L, 140L}, {4L, 20L}, {200L, 600L}}) {
    for (long period : {3L, 6L, 12L}) {
      for (unsigned alphabet : {2u, 4u, 26u}) grid.push_back(ShortPeriods(period, lo, hi, alphabet, 16));
    }
  }
  return grid;
}

Candidate RandomCandidate(std::mt19937& rng) {
  auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
  // Lengths near the longest match and the block size are the interesting ones.
  auto length = [&]() {
    switch (rng() % 4) {
      case 0: return pick(1, 64);
      case 1: return pick(240, 320);
      case 2: return pick(320, 2000);
      default: return pick(2000, 10000);
    }
  };
  const auto seed = static_cast<std::uint32_t>(rng());
  switch (rng() % 12) {
    case 0: return Runs(length());
    case 1: return PeriodRuns(pick(2, 20), length(), static_cast<unsigned>(pick(1, 4)), seed);
    case 2: return Periodic(length(), static_cast<unsigned>(pick(1, 26)), seed);
    case 3: return TwoRuns(length(), length());
    case 4: return Sparse(pick(2, 2000), seed);
    case 5: {
      const long a = length();
      return RandomRuns(a, a + pick(0, 600), static_cast<unsigned>(pick(2, 8)), seed);
    }
    case 6: return TextWithRuns(length(), pick(300, 12000), seed);
    case 7: return BucketFlood(rng() % 2 == 0 ? "fixed" : "random", static_cast<int>(pick(4, 8)), seed);
    case 8: {
      const long word = pick(4, 400);
      return PlantedKeys(word, pick(3, word), pick(1, 300), seed);
    }
    case 9: {
      const long key = pick(3, 40);
      return SharedKeys(key, pick(1, 1000), key + pick(1, 100), seed);
    }
    case 10: return OutOfReach(pick(1, 600), static_cast<unsigned>(pick(2, 256)), seed);
    default: {
      const long shortest = pick(4, 300);
      return ShortPeriods(pick(2, 16), shortest, shortest + pick(0, 300), static_cast<unsigned>(pick(2, 26)), seed);
    }
  }
}

// Encodes `input` block by block with one encoder kept for every input (its
// tables are allocated once, outside the timing); returns the bytes of the
// block records it would write.
std::size_t EncodedSize(brevox::detail::BlockEncoder& encoder, const Bytes& input) {
  encoder.Reset();
  std::size_t total = 0;
  for (std::size_t done = 0; done < input.size();) {
    const int n = static_cast<int>(std::min<std::size_t>(kBlockSize, input.size() - done));
    std::memcpy(encoder.Window().CurrentBlock(), input.data() + done, static_cast<std::size_t>(n));
    total += encoder.EncodeBlock(n, done == 0) + 4;
    encoder.Window().ShiftBlock(n);
    done += static_cast<std::size_t>(n);
  }
  return total;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: slow_input_search [--size BYTES] [--random N] [--seed S] [--show N] [--verify]\n"
               "                         [--write DIR] [--family NAME] [--gzip]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t size = 1u << 20;
  int random_count = 200;
  std::uint32_t seed = 1;
  std::size_t show = 25;
  bool verify = false;
  bool against_gzip = false;
  std::filesystem::path write_dir;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (arg == "--size")
      size = std::stoul(value());
    else if (arg == "--random")
      random_count = std::stoi(value());
    else if (arg == "--seed")
      seed = static_cast<std::uint32_t>(std::stoul(value()));
    else if (arg == "--show")
      show = std::stoul(value());
    else if (arg == "--verify")
      verify = true;
    else if (arg == "--write")
      write_dir = value();
    else if (arg == "--family")
      only = value();
    else if (arg == "--gzip")
      against_gzip = true;
    else
      Usage();
  }

  std::vector<Candidate> candidates = Grid();
  std::mt19937 rng(seed);
  for (int i = 0; i < random_count; ++i) candidates.push_back(RandomCandidate(rng));
  if (!only.empty()) {
    std::erase_if(candidates, [&](const Candidate& c) { return c.family != only; });
  }

  auto encoder = std::make_unique<brevox::detail::BlockEncoder>();
  std::vector<Result> results;
  int mismatches = 0;
  for (const Candidate& c : candidates) {
    Bytes input = c.make(size);
    std::size_t packed = 0;
    double best = 1e9;
    for (int run = 0; run < 2; ++run) {
      const double t0 = CpuSeconds();
      packed = EncodedSize(*encoder, input);
      best = std::min(best, CpuSeconds() - t0);
    }
    if (verify) {
      const Bytes head(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(
                                                          std::min(input.size(), std::size_t{3} * kBlockSize)));
      if (brevox::detail::EncodeBlocks<brevox::detail::BlockEncoder>(head) !=
          brevox::detail::EncodeBlocks<brevox::detail::ReferenceBlockEncoder>(head)) {
        std::printf("MISMATCH with the reference encoder: %s %s\n", c.family.c_str(), c.params.c_str());
        ++mismatches;
      }
    }
    const double mb = static_cast<double>(input.size()) / 1e6;
    const double gzip_mbs = against_gzip ? mb / GzipSeconds(input) : 0;
    results.push_back({c.family, c.params, mb / best, static_cast<double>(packed) / static_cast<double>(input.size()),
                       gzip_mbs, std::move(input)});
  }

  std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) { return a.Rank() < b.Rank(); });
  std::printf("%zu inputs of %zu bytes; slowest first%s (CPU time, best of 2)\n", results.size(), size,
              against_gzip ? " against gzip -6" : "");
  std::printf("%-13s %-40s %10s %7s %10s %7s\n", "family", "parameters", "MB/s", "ratio", "gzip MB/s", "x gzip");
  auto print = [](const Result& r) {
    std::printf("%-13s %-40s %10.1f %7.3f", r.family.c_str(), r.params.c_str(), r.mbs, r.ratio);
    if (r.gzip_mbs > 0) std::printf(" %10.1f %7.2f", r.gzip_mbs, r.mbs / r.gzip_mbs);
    std::printf("\n");
  };
  for (std::size_t i = 0; i < std::min(show, results.size()); ++i) print(results[i]);
  // The slowest input of each family.
  std::map<std::string, const Result*> slowest;
  for (const Result& r : results) slowest.emplace(r.family, &r);
  std::printf("\nslowest per family:\n");
  for (const auto& [family, r] : slowest) {
    print(*r);
    if (!write_dir.empty()) {
      std::filesystem::create_directories(write_dir);
      std::ofstream out(write_dir / family, std::ios::binary);
      out.write(reinterpret_cast<const char*>(r->bytes.data()), static_cast<std::streamsize>(r->bytes.size()));
    }
  }
  if (!results.empty()) {
    std::printf("\nslowest found: %s %s at %.1f MB/s", results.front().family.c_str(), results.front().params.c_str(),
                results.front().mbs);
    if (against_gzip) std::printf(", %.2f times gzip -6", results.front().Rank());
    std::printf("\n");
  }
  if (verify) std::printf("reference check: %d mismatches\n", mismatches);
  return mismatches == 0 ? 0 : 1;
}
