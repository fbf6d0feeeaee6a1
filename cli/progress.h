// A one-line progress display on standard error: bytes done, percent and
// speed, redrawn at most a few times a second and erased when done.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace brevox::cli {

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
};

}  // namespace brevox::cli
