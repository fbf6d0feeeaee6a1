// Command-line options of bvx, parsed the way gzip, xz and zstd users expect:
// bundled short flags (-dkv), "-o FILE" or "-oFILE", "-T N" or "-TN",
// "--long" and "--long=value", and "--" to end the options. One table
// (kOptionTable) defines every option: the parser, --help and the bash
// completion all read it.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace brevox::detail::cli {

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
  bool content_check = true;   // --no-check writes files without the content check record
  int level = 6;               // -1 .. -9, --fast, --best; 6 is the reference choice of matches
  bool salvage = false;        // --salvage: write what can be decoded of a damaged file
  bool require_check = false;  // --require-check: refuse files without the content check
  bool own_name = false;       // -n: name the output after the .bvx file, not the stored name (-N)
  bool name_option = false;    // -n or -N was given
  std::string password_file;
  std::string codepage;  // --codepage; empty: BREVOX_CODEPAGE or the system's default
  ProgressMode progress = ProgressMode::kAuto;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;  // "-" is standard input
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What an option's value is, for parsing and for completion.
enum class OptionValue {
  kNone,      // a flag
  kFile,      // a file name (not empty)
  kThreads,   // a number of threads, 0 to 1024
  kCodePage,  // a code page name (not empty)
  kDigit,     // the short options -1 to -9 (the digit is the value)
};

struct OptionSpec {
  char short_name;        // '\0' when there is none; '1' for -1 .. -9 (kDigit)
  const char* long_name;  // without "--"; nullptr when there is none
  OptionValue value;
  const char* value_name;  // in --help: "FILE", "N", ...
  // --help's description; '\n' starts a continuation line.
  const char* help;
  void (*apply)(BvxOptions& options, const std::string& value);
  // Other long names for the same option, as gzip spells them; nullptr when none.
  const char* alias = nullptr;
};

// Every option, in --help's order.
std::span<const OptionSpec> OptionTable();

BvxOptions ParseOptions(const std::vector<std::string>& arguments);

// --help: usage, the options from the table, and what the format can do.
std::string UsageText();

// A bash completion script for bvx, from the table.
std::string BashCompletion();

}  // namespace brevox::detail::cli
