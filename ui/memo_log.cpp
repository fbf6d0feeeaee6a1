#include "ui/memo_log.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include "ui/busy_batch.h"
#include "ui/qt_text_conversion.h"

namespace brevox::detail {

MemoLogView::MemoLogView(QPlainTextEdit* memo, std::vector<std::string> lines, BusyBatch& busy)
    : memo_(memo), busy_(busy) {
  SetLines(std::move(lines));
}

void MemoLogView::Show() { memo_->show(); }

void MemoLogView::Hide() { memo_->hide(); }

bool MemoLogView::Visible() const { return memo_->isVisibleTo(memo_->window()); }

void MemoLogView::SetLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  QString text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += QLatin1Char('\n');
    text += Utf8ToText(lines_[i]);
  }
  memo_->setPlainText(text);
  ScrollToEnd();
}

void MemoLogView::Append(const std::string& line) {
  if (lines_.empty()) {
    SetLines({line});
    return;
  }
  lines_.push_back(line);
  QTextCursor cursor(memo_->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertBlock();
  cursor.insertText(Utf8ToText(line));
  ScrollToEnd();
}

void MemoLogView::Clear() { SetLines({}); }

void MemoLogView::ReplaceLast(const std::string& line) {
  if (lines_.empty()) {
    SetLines({line});
    return;
  }
  lines_.back() = line;
  QTextCursor cursor(memo_->document()->lastBlock());
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(Utf8ToText(line));
  ScrollToEnd();
}

// A batch runs without returning to the event loop, and its progress lines
// are meant to be seen: every change lets the windows repaint.
void MemoLogView::ScrollToEnd() {
  memo_->moveCursor(QTextCursor::End);
  busy_.Repaint();
}

}  // namespace brevox::detail
