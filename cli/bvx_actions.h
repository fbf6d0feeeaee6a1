// What bvx does with one file: compress, decompress, test or list it. Each
// call returns its messages instead of printing them, so that several files
// can be worked on at once and still be reported in order.
#pragma once

#include <cstdint>
#include <string>

#include "cli/bvx_options.h"
#include "cli/passwords.h"

namespace brevox::cli {

struct FileReport {
  enum class Status { kOk, kWarning, kError };
  Status status = Status::kOk;
  std::string message;  // for standard error, without "bvx: "; may be empty
  std::string listing;  // -l: the file's line for standard output
  std::uint64_t compressed_size = 0;
  std::uint64_t original_size = 0;
};

class FileActions {
 public:
  FileActions(const BvxOptions& options, PasswordSource& passwords)
      : options_(options), passwords_(passwords) {}

  // `path` is a file name or "-" for standard input.
  FileReport Run(const std::string& path, bool show_progress);

 private:
  FileReport Compress(const std::string& path, bool show_progress);
  FileReport Decompress(const std::string& path, bool show_progress);
  FileReport List(const std::string& path);

  const BvxOptions& options_;
  PasswordSource& passwords_;
};

// The -l table: its heading, and the totals line for `files` listed files.
std::string ListingHeading();
std::string ListingTotals(std::uint64_t compressed, std::uint64_t original, std::size_t files);

}  // namespace brevox::cli
