// A one-line progress display on standard error: bytes done, percent and
// speed, redrawn at most a few times a second, never wider than the
// terminal (so it cannot wrap and leave a trail), and erased when done.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace brevox::detail::cli {

// "bvx: NAME: 12.3 MiB  45%  67.8 MB/s" (without the share when `total` is
// 0: a stream of unknown size) in at most `columns` - 1 characters:
// a long name loses its middle ("ab...yz"), and a very narrow terminal
// gets what fits.
std::string ProgressText(const std::string& name, std::uint64_t done, std::uint64_t total, double seconds,
                         unsigned columns);

class ProgressLine {
 public:
  ProgressLine(bool enabled, std::string name, std::uint64_t total)
      : enabled_(enabled), name_(std::move(name)), total_(total), start_(Clock::now()), last_(start_) {}
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Update(std::uint64_t done);

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  std::string name_;
  std::uint64_t total_;
  Clock::time_point start_;
  Clock::time_point last_;
  bool drawn_ = false;
  std::size_t shown_width_ = 0;  // characters of the line now shown
};

}  // namespace brevox::detail::cli
