#include "cli/batch.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

#include "cli/messages.h"
#include "container/container_format.h"
#include "container/platform/directory.h"
#include "container/platform/fd_io.h"
#include "container/text_policy.h"

namespace brevox::detail::cli {
namespace {

// Descriptors that all workers' batches of outputs may hold at once, well
// inside the usual limit of 1024 a process.
constexpr std::size_t kOutputsHeldOpen = 256;

// Adds the regular files below `dir` that the mode takes; links are not
// followed. A folder or entry that cannot be read is reported by its path,
// and the walk goes on.
void Walk(const std::string& dir, bool compressing, std::vector<std::string>& found, std::vector<FileReport>& early) {
  const DirectoryListing listing = ListDirectory(dir);
  for (const DirectoryEntry& entry : listing.entries) {
    const std::string path = JoinPath(dir, entry.name);
    if (entry.error) {
      early.push_back({FileReport::Status::kError, path + ": " + *entry.error, {}, 0, 0});
    } else if (entry.kind == FileKind::kDirectory) {
      Walk(path, compressing, found, early);
    } else if (entry.kind == FileKind::kRegular && compressing != HasCompressedSuffix(entry.name)) {
      // Compressing takes names without the compressed suffix; every other mode, listing included,
      // takes only names with it.
      found.push_back(path);
    }
  }
  if (listing.error) early.push_back({FileReport::Status::kError, dir + ": " + *listing.error, {}, 0, 0});
}

}  // namespace

// Only directories found in recursive mode are expanded. "-", plain files and paths that were not
// found pass through unchanged, so the suffix filter never applies to a file named directly.
std::vector<std::string> CollectFiles(const BvxOptions& options, std::vector<FileReport>& early) {
  std::vector<std::string> files;
  for (const std::string& path : options.files) {
    const std::optional<FileInfo> info = path == "-" || !options.recursive ? std::nullopt : FindTarget(path);
    if (!info || !info->IsDirectory()) {
      files.push_back(path);
      continue;
    }
    std::vector<std::string> found;
    Walk(path, options.mode == Mode::kCompress, found, early);
    // Sorted per directory, so output does not depend on the listing order while the arguments
    // keep theirs.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

Batch::Batch(const BvxOptions& options, FileActions& actions, std::vector<std::string> files)
    : options_(options),
      actions_(actions),
      files_(std::move(files)),
      reports_(files_.size()),
      done_(files_.size(), false) {}

int Batch::Run(unsigned threads, const std::vector<FileReport>& early) {
  for (const FileReport& r : early) Print(r);
  const bool show_progress = threads == 1 && options_.verbosity > 0 &&
                             (options_.progress == ProgressMode::kOn ||
                              (options_.progress == ProgressMode::kAuto && IsTerminal(kStandardError)));
  if (options_.mode == Mode::kList && !files_.empty()) PrintLine(ListingHeading());

  // Each worker's batch of outputs holds a descriptor per output until it
  // is settled: together no more than a few hundred.
  const std::size_t batch_capacity = std::clamp<std::size_t>(kOutputsHeldOpen / threads, 1, OutputBatch::kMostOutputs);
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      workers.emplace_back([this, batch_capacity] { Work(false, batch_capacity); });
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: fewer workers do the work
    }
  }
  Work(show_progress && workers.empty(), batch_capacity);
  for (std::thread& w : workers) w.join();
  PrintReady();

  if (options_.mode == Mode::kList && listed_ > 1) {
    PrintLine(ListingTotals(total_compressed_, total_original_, listed_));
  }
  std::fflush(stdout);
  return errors_ > 0 ? kExitError : warnings_ > 0 ? kExitWarning : kExitOk;
}

void Batch::Work(bool show_progress, std::size_t batch_capacity) {
  Worker worker(batch_capacity);
  OutputBatch& outputs = worker.outputs;
  std::vector<Waiting> waiting;
  for (;;) {
    std::size_t index;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (next_ >= files_.size()) break;
      index = next_++;
    }
    const std::size_t joined = outputs.Size();
    FileReport report = actions_.Run(files_[index], show_progress, files_.size() > 1, worker);
    if (outputs.Size() == joined) {
      Finish(index, std::move(report));
      continue;
    }
    waiting.push_back({index, std::move(report)});
    if (outputs.Full()) Settle(outputs, waiting);
  }
  Settle(outputs, waiting);
}

void Batch::Settle(OutputBatch& outputs, std::vector<Waiting>& waiting) {
  if (waiting.empty()) return;
  const std::vector<std::string> failures = outputs.Settle();
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    FileReport& report = waiting[i].report;
    if (!failures[i].empty()) {
      // The output stands; its source does not go (and says why).
      report.status = FileReport::Status::kError;
      report.message = failures[i];
    }
    Finish(waiting[i].index, std::move(report));
  }
  waiting.clear();
}

void Batch::Finish(std::size_t index, FileReport report) {
  std::lock_guard<std::mutex> lock(mutex_);
  reports_[index] = std::move(report);
  done_[index] = true;
  PrintReadyLocked();
}

void Batch::PrintReady() {
  std::lock_guard<std::mutex> lock(mutex_);
  PrintReadyLocked();
}

// The caller must hold mutex_. Stops at the first unfinished file: if file 2 finishes first,
// nothing prints; file 0 then prints alone, and file 1 brings out 1 and 2.
void Batch::PrintReadyLocked() {
  while (printed_ < files_.size() && done_[printed_]) Print(reports_[printed_++]);
}

void Batch::Print(const FileReport& r) {
  if (r.status == FileReport::Status::kError) ++errors_;
  if (r.status == FileReport::Status::kWarning) ++warnings_;
  for (const std::string& line : r.listing) PrintLine(line);
  total_compressed_ += r.compressed_size;
  total_original_ += r.original_size;
  listed_ += r.listing.size();
  if (options_.verbosity > 0) {
    for (const std::string& note : r.notes) PrintMessage(EscapeControlCharacters(note));
  }
  const bool quiet_warning = r.status == FileReport::Status::kWarning && options_.verbosity == 0;
  if (!r.message.empty() && !quiet_warning) {
    // Messages name files, whose names may hold anything but '/' and NUL.
    PrintMessage(EscapeControlCharacters(r.message));
  }
}

}  // namespace brevox::detail::cli
