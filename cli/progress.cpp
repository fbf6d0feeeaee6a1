#include "cli/progress.h"

#include <algorithm>
#include <cstdio>

#include "container/platform/environment.h"
#include "container/platform/temp_file_cleanup.h"
#include "container/platform/terminal.h"
#include "container/text_policy.h"

namespace brevox::detail::cli {
namespace {

// `at` moved back to the start of the UTF-8 character it falls in, so a
// cut never splits a character.
std::size_t CharacterStart(const std::string& text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Characters (not bytes) of UTF-8 text: the columns it takes.
std::size_t Characters(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

std::string ProgressText(const std::string& name, std::uint64_t done, std::uint64_t total, double seconds,
                         unsigned columns) {
  const double mib = static_cast<double>(done) / (1024.0 * 1024.0);
  const double speed = seconds > 0 ? static_cast<double>(done) / 1e6 / seconds : 0.0;
  char figures[96];
  if (total == 0) {
    // A stream of unknown size: no share to tell.
    std::snprintf(figures, sizeof figures, ": %.1f MiB  %.1f MB/s", mib, speed);
  } else {
    // Files joined after the first one go beyond the first one's size.
    const auto percent = static_cast<unsigned>(std::min<std::uint64_t>(done * 100 / total, 100));
    std::snprintf(figures, sizeof figures, ": %.1f MiB  %u%%  %.1f MB/s", mib, percent, speed);
  }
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
  if (drawn_ && now - last_ < std::chrono::milliseconds(200) && (done < total_ || total_ == 0)) return;
  last_ = now;
  drawn_ = true;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  SetPartialLineOnStderr(true);
  const std::string text = ProgressText(name_, done, total_, seconds, StandardErrorColumns());
  // Spaces, not a terminal's erase sequence, cover what the last line had
  // beyond this one: every console understands them.
  const std::size_t width = Characters(text);
  WriteText(stderr, "\r" + text + std::string(shown_width_ > width ? shown_width_ - width : 0, ' '));
  shown_width_ = width;
  std::fflush(stderr);
}

ProgressLine::~ProgressLine() {
  if (drawn_) {
    WriteText(stderr, "\r" + std::string(shown_width_, ' ') + "\r");
    std::fflush(stderr);
    SetPartialLineOnStderr(false);
  }
}

}  // namespace brevox::detail::cli
