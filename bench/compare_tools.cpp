// Measures Brevox against gzip -6, libdeflate's gzip -6, zstd -3, lz4 and
// xz -6 on the same inputs in one run: compression and decompression
// throughput (median of several runs, the tools taking turns), ratio and
// peak memory, plus bvx's scaling over threads and input sizes, two threads
// on one file (also with one of two cores busy), a folder of 300 small
// files, and a file of one byte. Where two commands are compared, they run
// in turn and the figure is the median of the pairs' ratios (or
// differences), so that a slow spell of the machine falls on both. Prints
// Markdown and writes it, with a gnuplot chart, to an output folder.
//
//   compare_tools CORPUS_DIR OUT_DIR BVX BREVOX [--quick] [--binary FILE]
//                 [--families DIR]
//
// --binary: a program or library of several MB to measure as well.
// --families: every file in DIR is measured as well (slow_input_search
// --write leaves the slowest input of each family there).
// The library in this process is measured at the default level and at
// levels 1 and 9, whose ratios and speeds the closing note compares.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <brevox/brevox.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

struct Run {
  double seconds;
  long peak_kib;
  double cpu_seconds;  // user and system
};

// A file that cannot be opened gives an empty vector, just as an empty file does. The
// stream-buffer iterators take raw bytes, so whitespace is kept.
Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Old content is replaced, and the stream closes on return, so a command started afterwards sees
// the whole file.
void WriteFile(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Runs argv through measure_child with standard output sent to `out_path`
// ("" = /dev/null), on the processors `cpus` lists (comma-separated; "" =
// any); returns wall time, the command's peak memory and its CPU time.
std::string g_measure_child;

Run Spawn(const std::vector<std::string>& argv, const std::string& out_path, const std::string& cpus = "") {
  std::string command = "'" + g_measure_child + "'" + (cpus.empty() ? "" : " --cpus " + cpus) + " '" +
                        (out_path.empty() ? "/dev/null" : out_path) + "'";
  for (const auto& a : argv) command += " '" + a + "'";
  FILE* pipe = popen(command.c_str(), "r");
  Run run{0, 0, 0};
  const bool parsed =
      pipe != nullptr && std::fscanf(pipe, "%lf %ld %lf", &run.seconds, &run.peak_kib, &run.cpu_seconds) == 3;
  const int status = pipe != nullptr ? pclose(pipe) : -1;
  if (!parsed || status != 0) {
    std::fprintf(stderr, "compare_tools: '%s' failed\n", argv[0].c_str());
    std::exit(1);
  }
  return run;
}

// Sorts its own copy, so the caller's samples keep their order. v must not be empty. With 5
// samples it returns index 2, with 15 index 7; an even count gives the upper of the two middle
// values.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The median of a[i] / b[i]: two commands timed in turn, pair by pair.
double PairedRatio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) ratios.push_back(a[i] / b[i]);
  return Median(ratios);
}

// The median of a[i] - b[i].
double PairedDifference(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> differences;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) differences.push_back(a[i] - b[i]);
  return Median(differences);
}

struct Measurement {
  double ratio = 0;
  double compress_mbs = 0;
  double decompress_mbs = 0;
  long compress_peak_kib = 0;
  long decompress_peak_kib = 0;
  std::vector<double> compress_cpu;  // per round, for paired comparisons
};

struct Tool {
  std::string name;
  // Runs compression of `input` writing `packed`, or decompression of
  // `packed`; returns time and peak memory.
  std::function<Run(const fs::path& input, const fs::path& packed)> compress;
  // The second path is there for symmetry with compress; none of the tools built here reads it.
  std::function<Run(const fs::path& packed, const fs::path& input)> decompress;
};

// Builds a tool from commands that take the file name as last argument and write to standard
// output. The lambdas hold the argument lists by value, because they outlive this call.
Tool PipeTool(const std::string& name, std::vector<std::string> c, std::vector<std::string> d) {
  return {name,
          [c](const fs::path& in, const fs::path& packed) {
            // A fresh copy for every call; the input path is added to the copy, so paths do not
            // pile up from run to run.
            auto argv = c;
            argv.push_back(in.string());
            return Spawn(argv, packed.string());
          },
          [d](const fs::path& packed, const fs::path&) {
            auto argv = d;
            argv.push_back(packed.string());
            // The unpacked data is discarded, which keeps writing it to disk out of the
            // decompression time.
            return Spawn(argv, "");
          }};
}

// Every tool on one input, in rounds: each round runs each tool once, so a
// slow spell of the machine falls on all tools alike instead of on whichever
// tool happened to be running then.
std::vector<Measurement> MeasureAll(const std::vector<Tool>& tools, const fs::path& input, const fs::path& scratch,
                                    int runs) {
  const double mb = static_cast<double>(fs::file_size(input)) / 1e6;
  const std::size_t count = tools.size();
  std::vector<fs::path> packed(count);
  for (std::size_t t = 0; t < count; ++t) packed[t] = scratch / ("packed-" + std::to_string(t));
  std::vector<std::vector<double>> c(count);
  std::vector<std::vector<double>> d(count);
  std::vector<Measurement> m(count);
  // One untimed round first: the files are then in the page cache and the
  // programs' pages resident for every timed run, for every tool alike.
  for (std::size_t t = 0; t < count; ++t) {
    tools[t].compress(input, packed[t]);
    tools[t].decompress(packed[t], input);
  }
  for (int i = 0; i < runs; ++i) {
    for (std::size_t t = 0; t < count; ++t) {
      const Run r = tools[t].compress(input, packed[t]);
      c[t].push_back(r.seconds);
      m[t].compress_cpu.push_back(r.cpu_seconds);
      m[t].compress_peak_kib = std::max(m[t].compress_peak_kib, r.peak_kib);
    }
  }
  for (int i = 0; i < runs; ++i) {
    for (std::size_t t = 0; t < count; ++t) {
      const Run r = tools[t].decompress(packed[t], input);
      d[t].push_back(r.seconds);
      m[t].decompress_peak_kib = std::max(m[t].decompress_peak_kib, r.peak_kib);
    }
  }
  for (std::size_t t = 0; t < count; ++t) {
    m[t].ratio = static_cast<double>(fs::file_size(packed[t])) / static_cast<double>(fs::file_size(input));
    m[t].compress_mbs = mb / Median(c[t]);
    m[t].decompress_mbs = mb / Median(d[t]);
  }
  return m;
}

// The library in this process: no process start, no file I/O.
Measurement MeasureInProcess(const fs::path& input, int runs, int level = 0) {
  // The input is loaded before any clock starts, so reading it is not part of the figures.
  const Bytes data = ReadFile(input);
  const double mb = static_cast<double>(data.size()) / 1e6;
  std::vector<double> c;
  std::vector<double> d;
  std::vector<std::uint8_t> packed;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    brevox::CompressOptions options;
    // A caller that leaves the level out passes 0 here; main reports that result as the default
    // level.
    options.level = level;
    packed = brevox::CompressMemory(data, "input", 0, options);
    c.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    const auto back = brevox::DecompressMemory(packed);
    // The time is taken before the comparison below, so checking the result costs the decoder
    // nothing.
    d.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    // Every run is compared with the input, so no speed is reported for output that is wrong.
    if (back != data) {
      std::fprintf(stderr, "compare_tools: in-process round trip failed on %s\n", input.c_str());
      std::exit(1);
    }
  }
  Measurement m;
  m.ratio = static_cast<double>(packed.size()) / static_cast<double>(data.size());
  m.compress_mbs = mb / Median(c);
  m.decompress_mbs = mb / Median(d);
  return m;
}

std::string Fixed(double v, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

// Zero means that memory was not measured and prints as a dash; 2048 KiB prints as "2.0".
std::string Mib(long kib) { return kib == 0 ? "-" : Fixed(static_cast<double>(kib) / 1024.0, 1); }

// The seed is fixed, so a kind and size give the same bytes on every run and results stay
// comparable. The kind is matched by its exact text; a name without a branch, such as "random
// bytes", falls through to uniformly random bytes.
Bytes Generated(const std::string& kind, std::size_t size) {
  std::mt19937 rng(12345);
  Bytes b(size);
  if (kind == "random ACGT") {
    for (auto& x : b) x = static_cast<std::uint8_t>("ACGT"[rng() % 4]);
  } else if (kind == "random {0,1}") {
    for (auto& x : b) x = static_cast<std::uint8_t>(rng() % 2);
  } else if (kind == "run of one byte") {
    std::fill(b.begin(), b.end(), 'a');
  } else if (kind == "short pattern") {
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>("abcdefg"[i % 7]);
  } else if (kind.rfind("runs of ", 0) == 0) {
    // "runs of N": N bytes 'a' and one 'b', repeated.
    const std::size_t run = std::stoul(kind.substr(8));
    // For "runs of 150" the period is 151: offsets 0 to 149 are 'a' and offset 150 is 'b'.
    for (std::size_t i = 0; i < size; ++i) b[i] = i % (run + 1) == run ? 'b' : 'a';
  } else if (kind == "period 2 in runs of 400") {
    // The period is 401 bytes: offsets 0 to 399 alternate 'a' and 'b', offset 400 is 'c'. Taking %
    // 401 before % 2 makes each stretch start with 'a' again.
    for (std::size_t i = 0; i < size; ++i) b[i] = i % 401 == 400 ? 'c' : "ab"[i % 401 % 2];
  } else if (kind == "a byte every 277 zeros") {
    std::fill(b.begin(), b.end(), 0);
    // Random bytes land at 0, 278, 556 and so on, with 277 zeros between them. A drawn byte can
    // itself be zero.
    for (std::size_t i = 0; i < size; i += 278) b[i] = static_cast<std::uint8_t>(rng());
  } else if (kind == "random runs of 1-8 from {a,b}") {
    for (std::size_t i = 0; i < size;) {
      const std::size_t run = 1 + rng() % 8;
      const auto value = static_cast<std::uint8_t>("ab"[rng() % 2]);
      // The inner loop advances i, which is why the outer one has no step. The size check cuts the
      // last run short. Neighbouring runs can draw the same letter and join into one longer than
      // 8.
      for (std::size_t j = 0; j < run && i < size; ++j) b[i++] = value;
    }
  } else {
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: compare_tools CORPUS_DIR OUT_DIR BVX BREVOX [--quick]\n");
    return 2;
  }
  const fs::path corpus = argv[1];
  const fs::path out_dir = argv[2];
  const std::string bvx = argv[3];
  const std::string brevox = argv[4];
  bool quick = false;
  fs::path binary;
  fs::path families;
  for (int i = 5; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick")
      quick = true;
    else if (arg == "--binary" && i + 1 < argc)
      binary = argv[++i];
    else if (arg == "--families" && i + 1 < argc)
      families = argv[++i];
  }
  g_measure_child = (fs::path(argv[0]).parent_path() / "measure_child").string();
  const int runs = quick ? 1 : 5;
  fs::create_directories(out_dir);
  const fs::path scratch = fs::temp_directory_path() / ("brevox-bench-" + std::to_string(getpid()));
  fs::create_directories(scratch / "inputs");

  // Inputs: each corpus file, their concatenation, generated worst cases.
  std::vector<fs::path> inputs;
  std::vector<fs::path> corpus_files;
  for (const auto& e : fs::directory_iterator(corpus)) corpus_files.push_back(e.path());
  std::sort(corpus_files.begin(), corpus_files.end());
  Bytes all;
  for (const auto& f : corpus_files) {
    const Bytes b = ReadFile(f);
    all.insert(all.end(), b.begin(), b.end());
    inputs.push_back(scratch / "inputs" / f.filename());
    WriteFile(inputs.back(), b);
  }
  const fs::path concatenation = scratch / "inputs" / "corpus concatenation";
  WriteFile(concatenation, all);
  inputs.push_back(concatenation);
  const std::size_t generated_size = quick ? 1u << 20 : 4u << 20;
  std::vector<fs::path> worst;
  // The last six: inputs the slow-input search found slow (runs around the
  // longest match, periods within runs, sparse data, short random runs).
  for (const char* kind :
       {"random ACGT", "random {0,1}", "run of one byte", "short pattern", "random bytes", "runs of 150", "runs of 300",
        "runs of 600", "period 2 in runs of 400", "a byte every 277 zeros", "random runs of 1-8 from {a,b}"}) {
    worst.push_back(scratch / "inputs" / kind);
    WriteFile(worst.back(), Generated(kind, generated_size));
    inputs.push_back(worst.back());
  }
  if (!binary.empty()) {
    inputs.push_back(scratch / "inputs" / ("binary " + binary.filename().string()));
    WriteFile(inputs.back(), ReadFile(binary));
  }
  if (!families.empty()) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(families)) found.push_back(e.path());
    std::sort(found.begin(), found.end());
    for (const fs::path& f : found) {
      inputs.push_back(scratch / "inputs" / ("family " + f.filename().string()));
      WriteFile(inputs.back(), ReadFile(f));
    }
  }

  std::vector<Tool> tools = {
      PipeTool("bvx (process)", {bvx, "-c", "-q"}, {bvx, "-dc", "-q"}),
      {"brevox (process)",
       [&](const fs::path& in, const fs::path& packed) {
         const fs::path copy = scratch / "work" / "original";
         fs::create_directories(copy.parent_path());
         fs::copy_file(in, copy, fs::copy_options::overwrite_existing);
         const Run r = Spawn({brevox, copy.string()}, "");
         fs::rename(copy.string() + ".bvx", packed);
         return r;
       },
       [&](const fs::path& packed, const fs::path&) {
         const fs::path copy = scratch / "work" / "original.bvx";
         fs::remove(scratch / "work" / "original");
         fs::copy_file(packed, copy, fs::copy_options::overwrite_existing);
         return Spawn({brevox, copy.string()}, "");
       }},
      PipeTool("gzip -6", {"gzip", "-6", "-c"}, {"gzip", "-d", "-c"}),
      PipeTool("libdeflate-gzip -6", {"libdeflate-gzip", "-6", "-c"}, {"libdeflate-gzip", "-d", "-c"}),
      PipeTool("zstd -3", {"zstd", "-3", "-c", "-q"}, {"zstd", "-d", "-c", "-q"}),
      PipeTool("lz4", {"lz4", "-1", "-c", "-q"}, {"lz4", "-d", "-c", "-q"}),
      PipeTool("xz -6", {"xz", "-6", "-c"}, {"xz", "-d", "-c"}),
  };

  std::ostringstream md;
  md << "# Brevox benchmark\n\n"
     << "Throughput in MB/s of original data (median of " << runs << " runs"
     << (quick ? std::string() : ", " + std::to_string(3 * runs) + " for inputs under 10 MB")
     << ", the tools taking turns, after one untimed run; whole processes unless noted),\n"
     << "ratio = compressed size / original size, peak = peak resident memory in MiB.\n"
     << "Generated inputs are " << generated_size / (1u << 20) << " MiB each.\n\n"
     << "| input | MB | tool | ratio | compress MB/s | decompress MB/s | peak MiB (c/d) |\n"
     << "|---|---:|---|---:|---:|---:|---:|\n";
  std::ofstream chart(out_dir / "throughput.dat");
  chart << "input";
  for (const char* t : {"brevox-lib", "bvx", "gzip-6", "libdeflate-6", "zstd-3", "lz4", "xz-6"})
    chart << " " << t << "-c " << t << "-d";
  chart << "\n";

  // bvx against gzip -6 and libdeflate-gzip -6, per input, for the closing note.
  struct VersusGzip {
    std::string name;
    double bvx_c, bvx_d, gzip_c, deflate_c, deflate_d;
    double cpu_speed;                     // gzip -6's compression CPU time over bvx's, pair by pair
    Measurement standard, fastest, best;  // the library at the default level, 1 and 9
  };
  std::vector<VersusGzip> versus;
  for (const fs::path& input : inputs) {
    const std::string name = input.filename().string();
    VersusGzip row{name, 0, 0, 0, 0, 0, 0, {}, {}, {}};
    const double mb = static_cast<double>(fs::file_size(input)) / 1e6;
    std::fprintf(stderr, "measuring %s\n", name.c_str());
    const Measurement lib = MeasureInProcess(input, runs);
    md << "| " << name << " | " << Fixed(mb, 2) << " | brevox library (in-process) | " << Fixed(lib.ratio, 3) << " | "
       << Fixed(lib.compress_mbs, 1) << " | " << Fixed(lib.decompress_mbs, 1) << " | - |\n";
    for (const int level : {1, 9}) {
      const Measurement at = MeasureInProcess(input, runs, level);
      md << "| " << name << " | " << Fixed(mb, 2) << " | brevox library level " << level << " (in-process) | "
         << Fixed(at.ratio, 3) << " | " << Fixed(at.compress_mbs, 1) << " | " << Fixed(at.decompress_mbs, 1)
         << " | - |\n";
      (level == 1 ? row.fastest : row.best) = at;
    }
    row.standard = lib;
    const bool charted = input == concatenation || std::find(worst.begin(), worst.end(), input) != worst.end();
    std::string label = name;
    std::replace(label.begin(), label.end(), ' ', '_');
    if (charted) chart << '"' << name << '"' << " " << lib.compress_mbs << " " << lib.decompress_mbs;
    // A run of a few milliseconds is at the mercy of the scheduler; small
    // inputs get more runs, so the median stands still.
    const int input_runs = quick ? runs : mb < 10 ? 3 * runs : runs;
    const std::vector<Measurement> measured = MeasureAll(tools, input, scratch, input_runs);
    for (std::size_t t = 0; t < tools.size(); ++t) {
      const Tool& tool = tools[t];
      const Measurement& m = measured[t];
      md << "| " << name << " | " << Fixed(mb, 2) << " | " << tool.name << " | " << Fixed(m.ratio, 3) << " | "
         << Fixed(m.compress_mbs, 1) << " | " << Fixed(m.decompress_mbs, 1) << " | " << Mib(m.compress_peak_kib)
         << " / " << Mib(m.decompress_peak_kib) << " |\n";
      if (charted && tool.name != "brevox (process)") chart << " " << m.compress_mbs << " " << m.decompress_mbs;
      if (tool.name == "bvx (process)") row.bvx_c = m.compress_mbs, row.bvx_d = m.decompress_mbs;
      if (tool.name == "gzip -6") row.gzip_c = m.compress_mbs;
      if (tool.name == "libdeflate-gzip -6") row.deflate_c = m.compress_mbs, row.deflate_d = m.decompress_mbs;
    }
    row.cpu_speed = PairedRatio(measured[2].compress_cpu, measured[0].compress_cpu);  // gzip -6, bvx
    versus.push_back(row);
    if (charted) chart << "\n";
  }
  chart.close();

  // bvx over a batch of files: one worker against two.
  {
    const fs::path batch = scratch / "batch";
    fs::create_directories(batch);
    std::vector<std::string> names;
    for (int copy = 0; copy < 4; ++copy) {
      for (const auto& f : corpus_files) {
        const fs::path target = batch / (std::to_string(copy) + "-" + f.filename().string());
        fs::copy_file(f, target);
        names.push_back(target.string());
      }
    }
    const double mb = static_cast<double>(all.size() * 4) / 1e6;
    md << "\n## bvx on a batch of " << names.size() << " files (" << Fixed(mb, 1) << " MB)\n\n"
       << "| workers | compress s | compress MB/s | speed-up |\n|---:|---:|---:|---:|\n";
    // One worker and two in turn, round by round (see MeasureAll).
    std::vector<double> times[2];
    for (int i = 0; i < 3 * runs; ++i) {
      for (int k = 0; k < 2; ++k) {
        std::vector<std::string> command = {bvx, "-f", "-q", "-T", k == 0 ? "1" : "2"};
        command.insert(command.end(), names.begin(), names.end());
        times[k].push_back(Spawn(command, "").seconds);
      }
    }
    const double one = Median(times[0]);
    for (int k = 0; k < 2; ++k) {
      const double t = Median(times[k]);
      md << "| " << k + 1 << " | " << Fixed(t, 3) << " | " << Fixed(mb / t, 1) << " | " << Fixed(one / t, 2) << " |\n";
    }
  }

  // One large file: bvx with one thread against two, in turn; the outputs
  // must match. Then both kept to two processors, one of them busy with a
  // process that only spins (as when another program takes a core).
  {
    const fs::path big = scratch / "one-12MB-file";
    {
      std::ofstream out(big, std::ios::binary);
      for (std::size_t written = 0; written < 12000000;) {
        const std::size_t n = std::min(all.size(), 12000000 - written);
        out.write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(n));
        written += n;
      }
    }
    struct Timed {
      std::vector<double> wall[2];
      std::vector<double> cpu[2];
      long peak[2] = {0, 0};
    };
    const fs::path packed[2] = {scratch / "big.T1", scratch / "big.T2"};
    auto rounds = [&](const std::string& cpus) {
      Timed t;
      for (int i = 0; i < 3 * runs; ++i) {
        for (int k = 0; k < 2; ++k) {
          const Run r = Spawn({bvx, "-c", "-q", "-T", k == 0 ? "1" : "2", big.string()}, packed[k].string(), cpus);
          t.wall[k].push_back(r.seconds);
          t.cpu[k].push_back(r.cpu_seconds);
          t.peak[k] = std::max(t.peak[k], r.peak_kib);
        }
      }
      return t;
    };
    const Timed free_cores = rounds("");
    if (ReadFile(packed[0]) != ReadFile(packed[1])) {
      std::fprintf(stderr, "compare_tools: bvx -T 2 wrote different bytes from -T 1\n");
      return 1;
    }
    // Two processors this process may use, the first of them kept busy.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> mine;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &allowed)) mine.push_back(c);
    }
    std::optional<Timed> busy;
    if (mine.size() >= 2) {
      const int taken = mine[mine.size() - 2];
      const int left = mine.back();
      const pid_t spinner = fork();
      if (spinner == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(taken, &one);
        sched_setaffinity(0, sizeof one, &one);
        for (;;) {
          asm volatile("");  // a loop the compiler keeps
        }
      }
      busy = rounds(std::to_string(taken) + "," + std::to_string(left));
      kill(spinner, SIGKILL);
      waitpid(spinner, nullptr, 0);
    }
    md << "\n## bvx on one 12 MB file (corpus repeated), one thread against two\n\n"
       << "Medians of " << 3 * runs << " pairs of runs in turn; speed-up = -T 1's wall time over -T 2's, CPU = -T 2's "
       << "CPU time over -T 1's, pair by pair. With one of two cores busy, both runs are kept to two processors "
       << "and a process that only spins holds one of them.\n\n"
       << "| case | -T 1 s | -T 2 s | speed-up | CPU -T 2 / -T 1 | peak MiB -T 1 / -T 2 |\n"
       << "|---|---:|---:|---:|---:|---:|\n";
    auto row = [&](const char* name, const Timed& t) {
      md << "| " << name << " | " << Fixed(Median(t.wall[0]), 3) << " | " << Fixed(Median(t.wall[1]), 3) << " | "
         << Fixed(PairedRatio(t.wall[0], t.wall[1]), 2) << " | " << Fixed(PairedRatio(t.cpu[1], t.cpu[0]), 2) << " | "
         << Mib(t.peak[0]) << " / " << Mib(t.peak[1]) << " |\n";
    };
    row("cores free", free_cores);
    if (busy) row("one of two cores busy", *busy);
    md << "\nThe outputs of both runs are identical.";
    if (busy) {
      md << " With one of two cores busy, -T 2 takes " << Fixed(PairedRatio(busy->wall[1], busy->wall[0]), 3)
         << " times -T 1's wall time.";
    }
    md << "\n";
    fs::remove(big);
  }

  // A folder of 300 files of 4 KB (pieces of the corpus), made afresh before
  // every run: bvx against gzip, sources kept and sources removed.
  {
    const fs::path model = scratch / "small-files";
    fs::create_directories(model);
    for (std::size_t i = 0; i < 300; ++i) {
      const std::size_t at = (i * 4096) % (all.size() - 4096);
      char name[16];
      std::snprintf(name, sizeof name, "f%03zu", i);
      WriteFile(model / name, Bytes(all.begin() + static_cast<std::ptrdiff_t>(at),
                                    all.begin() + static_cast<std::ptrdiff_t>(at + 4096)));
    }
    const fs::path work = scratch / "small-files-run";
    struct Command {
      std::string name;
      std::vector<std::string> argv;
    };
    const std::vector<Command> commands = {
        {"bvx -r (sources kept, the default)", {bvx, "-r"}},
        {"gzip -r -k", {"gzip", "-r", "-k"}},
        {"bvx -r --rm", {bvx, "-r", "--rm"}},
        {"gzip -r --synchronous", {"gzip", "-r", "--synchronous"}},
    };
    std::vector<std::vector<double>> wall(commands.size());
    for (int i = 0; i < 3 * runs + 1; ++i) {
      for (std::size_t k = 0; k < commands.size(); ++k) {
        fs::remove_all(work);
        fs::copy(model, work);
        std::vector<std::string> command = commands[k].argv;
        command.push_back(work.string());
        const Run r = Spawn(command, "");
        if (i > 0) wall[k].push_back(r.seconds);  // the first round warms the page cache
      }
    }
    fs::remove_all(work);
    md << "\n## 300 files of 4 KB in one folder\n\n"
       << "Wall time, medians of " << 3 * runs << " rounds of the four commands in turn, each on a fresh copy of "
       << "the folder; the ratio is the median over the rounds.\n\n"
       << "| command | wall s | against |\n|---|---:|---|\n";
    for (std::size_t k = 0; k < commands.size(); ++k) {
      md << "| " << commands[k].name << " | " << Fixed(Median(wall[k]), 4) << " | ";
      if (k % 2 == 0) {
        md << Fixed(PairedRatio(wall[k], wall[k + 1]), 3) << "x " << commands[k + 1].name;
      }
      md << " |\n";
    }
  }

  // A file of one byte: the cost of starting, reading the smallest input
  // and writing its output, against gzip -6.
  {
    const fs::path one = scratch / "one-byte";
    WriteFile(one, Bytes{'a'});
    const fs::path packed_bvx = scratch / "one-byte.bvx";
    const fs::path packed_gzip = scratch / "one-byte.gz";
    const int rounds = quick ? 21 : 201;
    std::vector<double> times[4];  // bvx, gzip compress; bvx, gzip decompress
    for (int i = 0; i < rounds; ++i) {
      times[0].push_back(Spawn({bvx, "-c", "-q", one.string()}, packed_bvx.string()).seconds);
      times[1].push_back(Spawn({"gzip", "-6", "-c", one.string()}, packed_gzip.string()).seconds);
    }
    for (int i = 0; i < rounds; ++i) {
      times[2].push_back(Spawn({bvx, "-dc", "-q", packed_bvx.string()}, "").seconds);
      times[3].push_back(Spawn({"gzip", "-dc", packed_gzip.string()}, "").seconds);
    }
    md << "\n## A file of one byte\n\n"
       << "Wall time in ms, medians of " << rounds << " pairs of runs in turn; the difference is the median over "
       << "the pairs.\n\n"
       << "| | bvx | gzip -6 | bvx - gzip |\n|---|---:|---:|---:|\n";
    for (int k = 0; k < 2; ++k) {
      md << "| " << (k == 0 ? "compress" : "decompress") << " | " << Fixed(1e3 * Median(times[2 * k]), 3) << " | "
         << Fixed(1e3 * Median(times[2 * k + 1]), 3) << " | "
         << Fixed(1e3 * PairedDifference(times[2 * k], times[2 * k + 1]), 3) << " |\n";
    }
  }

  // Cost and memory as the input grows: bvx and gzip on 1, 10 and 100 MB.
  {
    md << "\n## Growth with input size (bvx, gzip -6 and libdeflate-gzip -6, one run each)\n\n"
       << "| input MB | tool | compress s | decompress s | peak MiB (c/d) |\n|---:|---|---:|---:|---:|\n";
    for (std::size_t size_mb : quick ? std::vector<std::size_t>{1, 10} : std::vector<std::size_t>{1, 10, 100}) {
      const fs::path big = scratch / ("grown-" + std::to_string(size_mb));
      {
        std::ofstream out(big, std::ios::binary);
        std::size_t written = 0;
        for (int round = 0; written < size_mb * 1000000; ++round) {
          const std::size_t n = std::min(all.size(), size_mb * 1000000 - written);
          out.write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(n));
          written += n;
        }
      }
      for (const Tool& tool : {tools[0], tools[2], tools[3]}) {
        const fs::path packed = scratch / "grown.packed";
        const Run c = tool.compress(big, packed);
        const Run d = tool.decompress(packed, big);
        md << "| " << size_mb << " | " << tool.name << " | " << Fixed(c.seconds, 3) << " | " << Fixed(d.seconds, 3)
           << " | " << Mib(c.peak_kib) << " / " << Mib(d.peak_kib) << " |\n";
      }
      fs::remove(big);
    }
  }

  // Closing note: the input where bvx compresses slowest against gzip -6
  // (CPU time, pair by pair), overall and among the generated worst cases
  // and the slow-input search's families; and bvx against libdeflate's gzip.
  if (!versus.empty()) {
    auto by_speed = [](const VersusGzip& a, const VersusGzip& b) { return a.cpu_speed < b.cpu_speed; };
    const auto slowest = std::min_element(versus.begin(), versus.end(), by_speed);
    const bool any_family =
        std::any_of(versus.begin(), versus.end(), [](const VersusGzip& v) { return v.name.rfind("family ", 0) == 0; });
    md << "\n## Closing note\n\n"
       << "Compression speed against gzip -6 is gzip -6's CPU time over bvx's (whole processes, user and system "
          "time), the median over pairs of runs taken in turn: above 1, bvx is faster.\n\n"
       << "Slowest input against gzip -6: **" << slowest->name << "**, " << Fixed(slowest->cpu_speed, 2) << "x (bvx "
       << Fixed(slowest->bvx_c, 1) << " MB/s, gzip -6 " << Fixed(slowest->gzip_c, 1) << " MB/s by wall time).\n\n";
    if (any_family) {
      std::vector<VersusGzip> families_only;
      std::copy_if(versus.begin(), versus.end(), std::back_inserter(families_only),
                   [](const VersusGzip& v) { return v.name.rfind("family ", 0) == 0; });
      const auto slowest_family = std::min_element(families_only.begin(), families_only.end(), by_speed);
      md << "Slowest of the slow-input search's families: **" << slowest_family->name << "**, "
         << Fixed(slowest_family->cpu_speed, 2) << "x.\n\n";
    }
    md << "| input | bvx / gzip -6 compress (CPU, paired) | bvx / gzip -6 compress (wall) | bvx / libdeflate -6 "
          "compress | bvx / libdeflate -6 decompress |\n"
       << "|---|---:|---:|---:|---:|\n";
    for (const VersusGzip& v : versus) {
      md << "| " << v.name << " | " << Fixed(v.cpu_speed, 2) << " | " << Fixed(v.bvx_c / v.gzip_c, 2) << " | "
         << Fixed(v.bvx_c / v.deflate_c, 2) << " | " << Fixed(v.bvx_d / v.deflate_d, 2) << " |\n";
    }
    // Levels against the default (library in-process), over the corpus
    // files: total sizes and total times.
    double bytes[3] = {0, 0, 0};
    double seconds[3] = {0, 0, 0};
    for (const VersusGzip& v : versus) {
      const auto at =
          std::find_if(inputs.begin(), inputs.end(), [&](const fs::path& p) { return p.filename() == v.name; });
      if (at - inputs.begin() >= static_cast<std::ptrdiff_t>(corpus_files.size())) continue;
      const double mb = static_cast<double>(fs::file_size(*at)) / 1e6;
      const Measurement* m[3] = {&v.standard, &v.fastest, &v.best};
      for (int k = 0; k < 3; ++k) {
        bytes[k] += m[k]->ratio * mb;
        seconds[k] += mb / m[k]->compress_mbs;
      }
    }
    md << "\n| level (library, sample files) | size against the default | compression speed against the default |\n"
       << "|---|---:|---:|\n";
    const char* names[3] = {"default (6)", "1", "9"};
    for (int k = 0; k < 3; ++k) {
      md << "| " << names[k] << " | " << Fixed(100 * (bytes[k] / bytes[0] - 1), 2) << "% | "
         << Fixed(seconds[0] / seconds[k], 2) << "x |\n";
    }
  }

  std::ofstream(out_dir / "results.md") << md.str();
  std::fputs(md.str().c_str(), stdout);

  // Bar chart of the charted inputs: compression and decompression side by side.
  std::ofstream plot(out_dir / "throughput.gp");
  plot << "set terminal pngcairo size 1400,700 font ',10'\n"
       << "set output '" << (out_dir / "throughput.png").string() << "'\n"
       << "set style data histogram\nset style histogram cluster gap 1\nset style fill solid 0.8 border -1\n"
       << "set key outside right top vertical\nset ylabel 'MB/s (log scale)'\nset logscale y\n"
       << "set xtics rotate by -20\nset grid ytics\nset multiplot layout 1,2\n"
       << "set title 'Compression'\n"
       << "plot '" << (out_dir / "throughput.dat").string() << "' using 2:xtic(1) title 'brevox-lib', "
       << "'' using 4 title 'bvx', '' using 6 title 'gzip -6', '' using 8 title 'libdeflate -6', "
       << "'' using 10 title 'zstd -3', '' using 12 title 'lz4', '' using 14 title 'xz -6'\n"
       << "set title 'Decompression'\n"
       << "plot '" << (out_dir / "throughput.dat").string() << "' using 3:xtic(1) title 'brevox-lib', "
       << "'' using 5 title 'bvx', '' using 7 title 'gzip -6', '' using 9 title 'libdeflate -6', "
       << "'' using 11 title 'zstd -3', '' using 13 title 'lz4', '' using 15 title 'xz -6'\n"
       << "unset multiplot\n";
  plot.close();
  if (std::system(("gnuplot '" + (out_dir / "throughput.gp").string() + "'").c_str()) != 0) {
    std::fprintf(stderr, "compare_tools: gnuplot failed; the table is still in %s\n", (out_dir / "results.md").c_str());
  }
  fs::remove_all(scratch);
  return 0;
}
