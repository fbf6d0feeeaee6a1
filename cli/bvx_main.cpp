// bvx: the command-line tool for scripts. Same format, same safe writing and
// the same checks as brevox, with the conventions of gzip, xz and zstd.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "cli/bvx_actions.h"
#include "cli/bvx_options.h"
#include "cli/inputs.h"
#include "cli/passwords.h"
#include "container/errors.h"
#include "container/operation_rules.h"
#include "container/posix/fd_io.h"
#include "container/posix/file_info.h"
#include "container/posix/temp_file_cleanup.h"
#include "container/posix/test_pause.h"
#include "container/text_policy.h"

namespace {

using brevox::cli::BvxOptions;
using brevox::cli::FileReport;
using brevox::cli::kExitError;
using brevox::cli::kExitOk;
using brevox::cli::Mode;

}  // namespace

int main(int argc, char** argv) {
  brevox::OpenMissingStandardDescriptors();
  brevox::RemoveTemporaryFilesOnSignals("bvx");
  brevox::AllowTestPauses();
  BvxOptions options;
  try {
    options = brevox::cli::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const brevox::cli::UsageError& e) {
    std::fprintf(stderr, "bvx: %s\nTry 'bvx --help' for more information.\n", e.what());
    return kExitError;
  }
  if (options.help) {
    std::fputs(brevox::cli::kUsageText, stdout);
    return kExitOk;
  }
  if (options.version) {
    std::printf("bvx %s\n", BREVOX_VERSION);
    return kExitOk;
  }
  if (options.files.empty()) options.files.push_back("-");

  std::vector<FileReport> early;
  std::vector<std::string> files = brevox::cli::CollectFiles(options, early);
  // Counted after directories are expanded: one output cannot hold two inputs.
  if (!options.output.empty() && files.size() != 1) {
    std::fprintf(stderr, "bvx: -o takes a single input file (%zu given)\n", files.size());
    return kExitError;
  }
  // A password file read as an input too: --rm would delete the only copy
  // of the key, and from a stream (standard input) the key reader would
  // take data that belongs to the input.
  if (!options.password_file.empty()) {
    for (const std::string& file : files) {
      if (brevox::SameFileAsInput(options.password_file, file)) {
        std::fprintf(stderr, "bvx: %s: the password file is also an input\n",
                     brevox::EscapeControlCharacters(options.password_file).c_str());
        return kExitError;
      }
    }
  }
  // Standard output that is a file which is also an input: refused before
  // anything is written, as the files before that input would already be
  // written into it.
  if (options.mode == Mode::kCompress || options.mode == Mode::kDecompress) {
    const bool all_to_stdout = options.to_stdout || brevox::cli::OutputOption(options.output) == "-";
    for (const std::string& file : files) {
      if ((all_to_stdout || (options.output.empty() && file == "-")) && brevox::cli::StandardOutputIsInput(file)) {
        std::fprintf(stderr, "bvx: %s: standard output is the input itself\n",
                     brevox::EscapeControlCharacters(brevox::cli::InputName(file)).c_str());
        return kExitError;
      }
    }
  }
  if (options.mode == Mode::kCompress && options.to_stdout && files.size() > 1) {
    std::fprintf(stderr, "bvx: -c takes a single input file when compressing (a .bvx file holds one file)\n");
    return kExitError;
  }
  const unsigned all_threads =
      options.threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : options.threads;
  unsigned threads = all_threads;
  // Standard input and output cannot be shared between workers.
  if (options.to_stdout || options.output == "-" || std::count(files.begin(), files.end(), "-") > 0) threads = 1;
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(files.size(), 1))));
  // Threads left over when there are fewer files than threads work inside
  // each file.
  const unsigned file_threads = std::max(1u, all_threads / threads);
  if (options.progress == brevox::cli::ProgressMode::kOn && threads > 1 && options.verbosity > 0) {
    std::fprintf(stderr, "bvx: no progress line while %u files are worked on at once (-T)\n", threads);
  }
  if (options.mode == Mode::kCompress && !options.scramble &&
      (!options.password_file.empty() || std::getenv("BVX_PASSWORD") != nullptr) && options.verbosity > 0) {
    std::fprintf(stderr, "bvx: a password was given without --scramble: the output is not scrambled\n");
  }

  std::optional<brevox::TextPolicy> text;
  try {
    text = options.codepage.empty() ? brevox::TextPolicy::FromEnvironment() : brevox::TextPolicy(options.codepage);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bvx: %s\n", e.what());
    return kExitError;
  }

  brevox::cli::PasswordSource passwords(options.password_file);
  if (options.mode == Mode::kCompress && options.scramble) {
    // Ask before any worker starts, so the prompt is not mixed with output,
    // and refuse a password the code page cannot hold before any file.
    try {
      const std::string password = passwords.Get(true);
      const std::optional<std::string> key = text->ScramblingKey(password);
      if (!key) throw brevox::Error(text->NoByteText(password));
      if (brevox::CheckKey(*key)) throw brevox::Error(brevox::cli::kUnusablePasswordText);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bvx: %s\n", e.what());
      return kExitError;
    }
  }
  // The password file counts as an input: no output may replace it.
  std::vector<std::string> inputs = files;
  if (!options.password_file.empty()) inputs.push_back(options.password_file);
  brevox::cli::FileActions actions(options, passwords, *text, file_threads, inputs);
  brevox::cli::Batch batch(options, actions, std::move(files));
  return batch.Run(threads, early);
}
