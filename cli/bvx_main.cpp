// bvx: the command-line tool for scripts. Same format, same safe writing and
// the same checks as brevox, with the conventions of gzip, xz and zstd.
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bvx_actions.h"
#include "bvx_options.h"
#include "file_system.h"
#include "passwords.h"

namespace {

using brevox::cli::BvxOptions;
using brevox::cli::FileReport;
using brevox::cli::Mode;

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitWarning = 2;

bool EndsWithBvx(const std::string& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".bvx") == 0;
}

// Expands directories when recursing: every regular file below them, in
// name order; when compressing, files that already end in .bvx are left
// out, otherwise only those are taken.
std::vector<std::string> CollectFiles(const BvxOptions& options, std::vector<FileReport>& skipped) {
  std::vector<std::string> files;
  for (const std::string& path : options.files) {
    std::error_code error;
    if (path == "-" || !options.recursive || !std::filesystem::is_directory(path, error)) {
      files.push_back(path);
      continue;
    }
    std::vector<std::string> found;
    for (auto it = std::filesystem::recursive_directory_iterator(path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
      const std::string file = it->path().string();
      const bool compressed = EndsWithBvx(file);
      if ((options.mode == Mode::kCompress) != compressed) found.push_back(file);
    }
    if (error) {
      skipped.push_back({FileReport::Status::kError, path + ": " + error.message(), {}, 0, 0});
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

// Works on the files with `threads` workers; reports are printed in the
// files' order as soon as each one and all before it are done.
class Batch {
 public:
  Batch(const BvxOptions& options, brevox::cli::FileActions& actions, std::vector<std::string> files)
      : options_(options), actions_(actions), files_(std::move(files)), reports_(files_.size()),
        done_(files_.size(), false) {}

  int Run(unsigned threads, std::vector<FileReport> early) {
    for (const FileReport& r : early) Print(r);
    const bool show_progress =
        threads == 1 && options_.verbosity > 0 &&
        (options_.progress == brevox::cli::ProgressMode::kOn ||
         (options_.progress == brevox::cli::ProgressMode::kAuto && ::isatty(2)));
    if (options_.mode == Mode::kList && !files_.empty()) std::printf("%s\n", brevox::cli::ListingHeading().c_str());

    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back([this] { Work(false); });
    Work(show_progress);
    for (std::thread& w : workers) w.join();
    PrintReady();

    if (options_.mode == Mode::kList && listed_ > 1) {
      std::printf("%s\n", brevox::cli::ListingTotals(total_compressed_, total_original_, listed_).c_str());
    }
    std::fflush(stdout);
    return errors_ > 0 ? kExitError : warnings_ > 0 ? kExitWarning : kExitOk;
  }

 private:
  void Work(bool show_progress) {
    for (;;) {
      std::size_t index;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (next_ >= files_.size()) return;
        index = next_++;
      }
      FileReport report = actions_.Run(files_[index], show_progress);
      std::lock_guard<std::mutex> lock(mutex_);
      reports_[index] = std::move(report);
      done_[index] = true;
      PrintReadyLocked();
    }
  }

  void PrintReady() {
    std::lock_guard<std::mutex> lock(mutex_);
    PrintReadyLocked();
  }

  void PrintReadyLocked() {
    while (printed_ < files_.size() && done_[printed_]) Print(reports_[printed_++]);
  }

  void Print(const FileReport& r) {
    if (r.status == FileReport::Status::kError) ++errors_;
    if (r.status == FileReport::Status::kWarning) ++warnings_;
    if (!r.listing.empty()) {
      std::printf("%s\n", r.listing.c_str());
      total_compressed_ += r.compressed_size;
      total_original_ += r.original_size;
      ++listed_;
    }
    const bool quiet_warning = r.status == FileReport::Status::kWarning && options_.verbosity == 0;
    if (!r.message.empty() && !quiet_warning) {
      std::fflush(stdout);
      std::fprintf(stderr, "bvx: %s\n", r.message.c_str());
    }
  }

  const BvxOptions& options_;
  brevox::cli::FileActions& actions_;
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

}  // namespace

int main(int argc, char** argv) {
  brevox::RemoveTemporaryFilesOnSignals();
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
  if (!options.output.empty() && options.files.size() > 1) {
    std::fprintf(stderr, "bvx: -o takes a single input file\n");
    return kExitError;
  }

  std::vector<FileReport> early;
  std::vector<std::string> files = CollectFiles(options, early);
  unsigned threads = options.threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : options.threads;
  // Standard input and output cannot be shared between workers.
  if (options.to_stdout || std::count(files.begin(), files.end(), "-") > 0) threads = 1;
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(files.size(), 1))));

  brevox::cli::PasswordSource passwords(options.password_file);
  if (options.mode == Mode::kCompress && options.scramble) {
    // Ask before any worker starts, so the prompt is not mixed with output.
    try {
      passwords.Get(true);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bvx: %s\n", e.what());
      return kExitError;
    }
  }
  brevox::cli::FileActions actions(options, passwords);
  Batch batch(options, actions, std::move(files));
  return batch.Run(threads, std::move(early));
}
