// bvx: the command-line tool for scripts. Same format, same safe writing and
// the same checks as brevox, with the conventions of gzip, xz and zstd.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "cli/bvx_actions.h"
#include "cli/bvx_options.h"
#include "cli/inputs.h"
#include "cli/messages.h"
#include "cli/passwords.h"
#include "container/errors.h"
#include "container/operation_rules.h"
#include "container/platform/environment.h"
#include "container/platform/fd_io.h"
#include "container/platform/file_info.h"
#include "container/platform/temp_file_cleanup.h"
#include "container/platform/test_pause.h"
#include "container/text_policy.h"

namespace {

using brevox::detail::cli::BvxOptions;
using brevox::detail::cli::FileReport;
using brevox::detail::cli::kExitError;
using brevox::detail::cli::kExitOk;
using brevox::detail::cli::Mode;
using brevox::detail::cli::PrintMessage;

// A message about the run as a whole: status 1.
int RunError(const std::string& message) {
  PrintMessage(message);
  return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  brevox::detail::PrepareStandardStreams();
  brevox::detail::RemoveTemporaryFilesOnInterrupt("bvx");
  brevox::detail::AllowTestPauses();
  BvxOptions options;
  try {
    options = brevox::detail::cli::ParseOptions(brevox::detail::CommandLineArguments(argc, argv));
  } catch (const brevox::detail::cli::UsageError& e) {
    return RunError(std::string(e.what()) + "\nTry 'bvx --help' for more information.");
  }
  if (options.help || options.version) {
    if (options.help) {
      brevox::detail::WriteText(stdout, brevox::detail::cli::UsageText());
    } else {
      brevox::detail::cli::PrintLine(std::string("bvx ") + BREVOX_VERSION);
    }
    if (const auto failed = brevox::detail::cli::StandardOutputError()) return RunError(*failed);
    return kExitOk;
  }
  if (options.files.empty()) options.files.push_back("-");

  std::vector<FileReport> early;
  std::vector<std::string> files = brevox::detail::cli::CollectFiles(options, early);
  // Counted after directories are expanded: one output cannot hold two inputs.
  if (!options.output.empty() && files.size() != 1) {
    return RunError("-o takes a single input file (" + std::to_string(files.size()) + " given)");
  }
  // A password file read as an input too: --rm would delete the only copy
  // of the key, and from a stream (standard input) the key reader would
  // take data that belongs to the input.
  if (!options.password_file.empty()) {
    for (const std::string& file : files) {
      if (brevox::detail::SameFileAsInput(options.password_file, file)) {
        return RunError(brevox::detail::EscapeControlCharacters(options.password_file) +
                        ": the password file is also an input");
      }
    }
  }
  // Standard output that is a file which is also an input: refused before
  // anything is written, as the files before that input would already be
  // written into it.
  if (options.mode == Mode::kCompress || options.mode == Mode::kDecompress) {
    const bool all_to_stdout = options.to_stdout || brevox::detail::cli::OutputOption(options.output) == "-";
    for (const std::string& file : files) {
      if ((all_to_stdout || (options.output.empty() && file == "-")) &&
          brevox::detail::cli::StandardOutputIsInput(file)) {
        return RunError(brevox::detail::EscapeControlCharacters(brevox::detail::cli::InputName(file)) +
                        ": standard output is the input itself");
      }
    }
  }
  if (options.mode == Mode::kCompress && options.to_stdout && files.size() > 1) {
    return RunError("-c takes a single input file when compressing (a .bvx file holds one file)");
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
  if (options.progress == brevox::detail::cli::ProgressMode::kOn && threads > 1 && options.verbosity > 0) {
    PrintMessage("no progress line while " + std::to_string(threads) + " files are worked on at once (-T)");
  }
  if (options.mode == Mode::kCompress && !options.scramble &&
      (!options.password_file.empty() || brevox::detail::EnvironmentVariable("BVX_PASSWORD")) &&
      options.verbosity > 0) {
    PrintMessage("a password was given without --scramble: the output is not scrambled");
  }

  std::optional<brevox::detail::TextPolicy> text;
  try {
    text = options.codepage.empty() ? brevox::detail::TextPolicy::FromEnvironment()
                                    : brevox::detail::TextPolicy(options.codepage);
  } catch (const std::exception& e) {
    return RunError(e.what());
  }

  brevox::detail::cli::PasswordSource passwords(options.password_file);
  if (options.mode == Mode::kCompress && options.scramble) {
    // Ask before any worker starts, so the prompt is not mixed with output,
    // and refuse a password the code page cannot hold before any file.
    try {
      const brevox::detail::ScramblingKeyResult key = brevox::detail::ScramblingKeyOf(*text, passwords.Get(true));
      if (key.key.empty()) throw brevox::Error(key.why);
    } catch (const std::exception& e) {
      return RunError(e.what());
    }
  }
  // The password file counts as an input: no output may replace it.
  std::vector<std::string> inputs = files;
  if (!options.password_file.empty()) inputs.push_back(options.password_file);
  brevox::detail::cli::FileActions actions(options, passwords, *text, file_threads, inputs);
  brevox::detail::cli::Batch batch(options, actions, std::move(files));
  const int status = batch.Run(threads, early);
  // A listing that did not reach its reader is no success.
  if (const auto failed = brevox::detail::cli::StandardOutputError()) return RunError(*failed);
  return status;
}
