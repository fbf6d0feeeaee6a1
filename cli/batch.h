// The files of one bvx run: directories expanded, the files worked on by a
// number of workers, and the reports printed in the files' order.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cli/bvx_actions.h"
#include "cli/bvx_options.h"
#include "container/platform/files.h"

namespace brevox::detail::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitWarning = 2;

// The inputs of a run. With -r, directories become every regular file below
// them, in name order: when compressing, files that already end in .bvx are
// left out, otherwise only those are taken. A directory that cannot be read
// adds an error report to `early`.
std::vector<std::string> CollectFiles(const BvxOptions& options, std::vector<FileReport>& early);

// Works on the files with `threads` workers; reports are printed in the
// files' order as soon as each one and all before it are done. With --rm,
// each worker removes sources a batch of outputs at a time, once those
// outputs are on disk (OutputBatch): a file's report is done then.
class Batch {
 public:
  Batch(const BvxOptions& options, FileActions& actions, std::vector<std::string> files);

  // Prints `early` first; returns the exit status of the run.
  int Run(unsigned threads, const std::vector<FileReport>& early);

 private:
  // A report waiting for its output to be settled.
  struct Waiting {
    std::size_t index;
    FileReport report;
  };
  void Work(bool show_progress, std::size_t batch_capacity);
  void Settle(OutputBatch& outputs, std::vector<Waiting>& waiting);
  void Finish(std::size_t index, FileReport report);
  void PrintReady();
  void PrintReadyLocked();
  void Print(const FileReport& report);

  const BvxOptions& options_;
  FileActions& actions_;
  std::vector<std::string> files_;
  std::vector<FileReport> reports_;
  std::vector<bool> done_;
  std::mutex mutex_;
  std::size_t next_ = 0;
  std::size_t printed_ = 0;
  int errors_ = 0;
  int warnings_ = 0;
  std::uint64_t total_compressed_ = 0;
  std::uint64_t total_original_ = 0;
  std::size_t listed_ = 0;
};

}  // namespace brevox::detail::cli
