#include "cli/batch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "container/container_format.h"

namespace brevox::cli {
namespace {

bool EndsWithSuffix(const std::string& path) {
  const std::string_view suffix = kCompressedSuffix;
  return path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::vector<std::string> CollectFiles(const BvxOptions& options, std::vector<FileReport>& early) {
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
      if ((options.mode == Mode::kCompress) != EndsWithSuffix(file)) found.push_back(file);
    }
    if (error) early.push_back({FileReport::Status::kError, path + ": " + error.message(), {}, 0, 0});
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

Batch::Batch(const BvxOptions& options, FileActions& actions, std::vector<std::string> files)
    : options_(options), actions_(actions), files_(std::move(files)), reports_(files_.size()),
      done_(files_.size(), false) {}

int Batch::Run(unsigned threads, const std::vector<FileReport>& early) {
  for (const FileReport& r : early) Print(r);
  const bool show_progress = threads == 1 && options_.verbosity > 0 &&
                             (options_.progress == ProgressMode::kOn ||
                              (options_.progress == ProgressMode::kAuto && ::isatty(2)));
  if (options_.mode == Mode::kList && !files_.empty()) std::printf("%s\n", ListingHeading().c_str());

  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back([this] { Work(false); });
  Work(show_progress);
  for (std::thread& w : workers) w.join();
  PrintReady();

  if (options_.mode == Mode::kList && listed_ > 1) {
    std::printf("%s\n", ListingTotals(total_compressed_, total_original_, listed_).c_str());
  }
  std::fflush(stdout);
  return errors_ > 0 ? kExitError : warnings_ > 0 ? kExitWarning : kExitOk;
}

void Batch::Work(bool show_progress) {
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

void Batch::PrintReady() {
  std::lock_guard<std::mutex> lock(mutex_);
  PrintReadyLocked();
}

void Batch::PrintReadyLocked() {
  while (printed_ < files_.size() && done_[printed_]) Print(reports_[printed_++]);
}

void Batch::Print(const FileReport& r) {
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

}  // namespace brevox::cli
