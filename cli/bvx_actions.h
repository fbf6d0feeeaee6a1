// What bvx does with one file: compress, decompress, test or list it. Each
// call returns its messages instead of printing them, so that several files
// can be worked on at once and still be reported in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/bvx_options.h"
#include "cli/outputs.h"
#include "cli/passwords.h"
#include "container/bvx_writer.h"
#include "container/platform/files.h"
#include "container/text_policy.h"

namespace brevox::detail::cli {

struct FileReport {
  enum class Status { kOk, kWarning, kError };
  Status status = Status::kOk;
  std::string message;  // for standard error, without "bvx: "; may be empty
  // -l: the file's lines for standard output (one for each file joined in it).
  std::vector<std::string> listing;
  std::uint64_t compressed_size = 0;
  std::uint64_t original_size = 0;
  // Said before the message: leftover temporary files removed.
  std::vector<std::string> notes = {};
};

// What one worker of a run keeps from file to file: the batch of outputs
// whose sources wait to be removed, and the encoder.
struct Worker {
  explicit Worker(std::size_t batch_capacity) : outputs(batch_capacity) {}
  OutputBatch outputs;
  EncoderCache encoders;
};

class FileActions {
 public:
  // Names and passwords meet the code page as `text` says; `file_threads`
  // threads may work on one file; `inputs` are all files of the run.
  FileActions(const BvxOptions& options, PasswordSource& passwords, const TextPolicy& text, unsigned file_threads,
              const std::vector<std::string>& inputs)
      : options_(options), passwords_(passwords), run_inputs_(inputs), text_(text), file_threads_(file_threads) {}

  // `path` is a file name or "-" for standard input. `list_path` (-l) adds
  // the compressed file's path to its line, for listings of several files.
  // With --rm, an output whose source is to go joins the worker's batch,
  // which removes the source once the output is on disk: the report is
  // complete only then (see OutputBatch::Settle).
  FileReport Run(const std::string& path, bool show_progress, bool list_path, Worker& worker);

 private:
  // `notes` receives what is said whatever the outcome (FileReport::notes).
  FileReport Compress(const std::string& path, bool show_progress, std::vector<std::string>& notes, Worker& worker);
  FileReport Decompress(const std::string& path, bool show_progress, std::vector<std::string>& notes, Worker& worker);
  // Gives the output its name; `source` (the input as a file on disk, if
  // it is one) goes with --rm, but only once the output is on disk.
  void CommitOutput(OutputTarget& target, const std::string& path, const InputFile* source, OutputBatch& batch);
  FileReport List(const std::string& path, bool list_path);
  // Removes the leftover temporary files where `output` goes (once per
  // folder) and says so in `notes`.
  void RemoveLeftoversBeside(const std::string& output, std::vector<std::string>& notes);
  // Why `target` may not be written for `input` ("-" for standard input),
  // if it may not; `newer_than` is the stored time of a file being
  // restored (one from the future replaces nothing, not even with -f).
  std::optional<FileReport> RefuseOutput(const OutputTarget& target, const std::string& input,
                                         std::optional<DosDateTime> newer_than);
  // Why the source `path` is not worked on at all with --rm: it has other
  // hard links (deleting this name would not remove the file).
  std::optional<FileReport> RefuseLinkedSource(const std::string& path, const char* force_does) const;
  // After a complete output: what could not be set of it, as an error (the
  // output is kept, and so is the source); nothing when everything was.
  std::optional<FileReport> AttributesMissing(const OutputTarget& target, const std::string& source) const;
  // With --rm, a note that `path` is kept, its output being no file.
  std::optional<std::string> SourceKept(const std::string& path, const OutputTarget& target) const;
  // Whether every file in the .bvx at `path` ends with a content check, as
  // its records say (nothing is decoded); true where it cannot be read, for
  // the real reading to report.
  bool AllCarryContentCheck(const std::string& path) const;

  const BvxOptions& options_;
  PasswordSource& passwords_;
  OutputClaims claims_;
  const RunInputs run_inputs_;
  const TextPolicy& text_;
  unsigned file_threads_;
};

// The -l table: its heading, and the totals line for `files` listed files.
// Names in it have their control characters escaped.
std::string ListingHeading();
std::string ListingTotals(std::uint64_t compressed, std::uint64_t original, std::size_t files);

// Standard output is a file that is also `input` ("-": standard input),
// as in bvx -c a >> a: the output would be written into what is still to
// be read.
bool StandardOutputIsInput(const std::string& input);

// -o as given, or "-" where it names standard output itself (/dev/stdout,
// /dev/fd/1, or any name of the pipe or terminal it is): written into,
// never replaced.
std::string OutputOption(const std::string& output);

// Compressed size per 100 original bytes, one decimal: "41.3%". The same
// figure in -l and -v: the whole .bvx file against the original.
std::string RatioText(std::uint64_t compressed, std::uint64_t original);

}  // namespace brevox::detail::cli
