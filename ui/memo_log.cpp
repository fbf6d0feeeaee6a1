#include "ui/memo_log.h"

#include "ui/busy_batch.h"

namespace brevox::detail {

MemoLogView::MemoLogView(MemoControl& memo, std::vector<std::string> lines, BusyBatch& busy)
    : memo_(memo), busy_(busy) {
  SetLines(std::move(lines));
}

void MemoLogView::Show() { memo_.SetVisible(true); }

void MemoLogView::Hide() { memo_.SetVisible(false); }

bool MemoLogView::Visible() const { return memo_.Visible(); }

// A batch runs without returning to the event loop, and its progress lines
// are meant to be seen: every change lets the windows repaint.
void MemoLogView::SetLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  memo_.SetLines(lines_);
  busy_.Repaint();
}

void MemoLogView::Append(const std::string& line) {
  if (lines_.empty()) {
    SetLines({line});
    return;
  }
  lines_.push_back(line);
  memo_.AppendLine(line);
  busy_.Repaint();
}

void MemoLogView::Clear() { SetLines({}); }

void MemoLogView::ReplaceLast(const std::string& line) {
  if (lines_.empty()) {
    SetLines({line});
    return;
  }
  lines_.back() = line;
  memo_.ReplaceLastLine(line);
  busy_.Repaint();
}

}  // namespace brevox::detail
