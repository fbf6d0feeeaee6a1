#include "cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "container/posix/temp_file_cleanup.h"
#include "container/text_policy.h"

namespace brevox::cli {
namespace {

unsigned TerminalColumns() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// `at` moved back to the start of the UTF-8 character it falls in, so a
// cut never splits a character.
std::size_t CharacterStart(const std::string& text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

std::string ProgressText(const std::string& name, std::uint64_t done, std::uint64_t total, double seconds,
                         unsigned columns) {
  const double mib = static_cast<double>(done) / (1024.0 * 1024.0);
  const unsigned percent = total == 0 ? 100 : static_cast<unsigned>(done * 100 / total);
  char figures[96];
  std::snprintf(figures, sizeof figures, ": %.1f MiB  %u%%  %.1f MB/s", mib, percent,
                seconds > 0 ? static_cast<double>(done) / 1e6 / seconds : 0.0);
  const std::string prefix = "bvx: ";
  const std::size_t width = columns > 1 ? columns - 1 : 0;
  const std::string escaped = EscapeControlCharacters(name);
  std::string shown = escaped;
  const std::size_t fixed = prefix.size() + std::string(figures).size();
  if (fixed + shown.size() > width) {
    const std::size_t room = width > fixed ? width - fixed : 0;
    if (room >= 5) {
      const std::size_t head = CharacterStart(escaped, (room - 3) / 2);
      std::size_t tail = escaped.size() - (room - 3 - (room - 3) / 2);
      while (tail < escaped.size() && (static_cast<unsigned char>(escaped[tail]) & 0xC0) == 0x80) ++tail;
      shown = escaped.substr(0, head) + "..." + escaped.substr(tail);
    } else {
      shown = escaped.substr(0, CharacterStart(escaped, room));
    }
  }
  std::string text = prefix + shown + figures;
  if (text.size() > width) text.resize(CharacterStart(text, width));
  return text;
}

void ProgressLine::Update(std::uint64_t done) {
  if (!enabled_) return;
  const auto now = Clock::now();
  if (drawn_ && now - last_ < std::chrono::milliseconds(200) && done < total_) return;
  last_ = now;
  drawn_ = true;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  SetPartialLineOnStderr(true);
  std::fprintf(stderr, "\r%s\x1b[K", ProgressText(name_, done, total_, seconds, TerminalColumns()).c_str());
  std::fflush(stderr);
}

ProgressLine::~ProgressLine() {
  if (drawn_) {
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
    SetPartialLineOnStderr(false);
  }
}

}  // namespace brevox::cli
