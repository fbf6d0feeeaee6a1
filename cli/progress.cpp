#include "cli/progress.h"

#include <cstdio>

namespace brevox::cli {

void ProgressLine::Update(std::uint64_t done) {
  if (!enabled_) return;
  const auto now = Clock::now();
  if (drawn_ && now - last_ < std::chrono::milliseconds(200) && done < total_) return;
  last_ = now;
  drawn_ = true;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double mib = static_cast<double>(done) / (1024.0 * 1024.0);
  const unsigned percent = total_ == 0 ? 100 : static_cast<unsigned>(done * 100 / total_);
  std::fprintf(stderr, "\rbvx: %s: %.1f MiB  %u%%  %.1f MB/s\x1b[K", name_.c_str(), mib, percent,
               seconds > 0 ? static_cast<double>(done) / 1e6 / seconds : 0.0);
  std::fflush(stderr);
}

ProgressLine::~ProgressLine() {
  if (drawn_) {
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
  }
}

}  // namespace brevox::cli
