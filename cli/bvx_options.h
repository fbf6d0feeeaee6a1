// Command-line options of bvx, parsed the way gzip, xz and zstd users expect:
// bundled short flags (-dkv), "-o FILE" or "-oFILE", "-T N" or "-TN",
// "--long" and "--long=value", and "--" to end the options.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace brevox::cli {

enum class Mode { kCompress, kDecompress, kTest, kList };
enum class ProgressMode { kAuto, kOn, kOff };

struct BvxOptions {
  Mode mode = Mode::kCompress;
  bool remove_source = false;  // --rm; the default keeps sources, like zstd
  bool force = false;
  bool to_stdout = false;
  std::string output;  // -o: only with a single input
  bool recursive = false;
  unsigned threads = 1;  // 0: one per core
  int verbosity = 1;     // 0 quiet, 1 normal, 2 verbose
  bool scramble = false;
  bool content_check = true;  // --no-check writes files without the content check record
  bool salvage = false;       // --salvage: write what can be decoded of a damaged file
  std::string password_file;
  std::string codepage;  // --codepage; empty: BREVOX_CODEPAGE or Windows-1252
  ProgressMode progress = ProgressMode::kAuto;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;  // "-" is standard input
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

BvxOptions ParseOptions(const std::vector<std::string>& arguments);

extern const char kUsageText[];

}  // namespace brevox::cli
