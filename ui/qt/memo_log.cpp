#include "ui/qt/memo_log.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include "ui/qt/qt_text_conversion.h"

namespace brevox::detail {

void QtMemo::SetVisible(bool visible) { memo_->setVisible(visible); }

bool QtMemo::Visible() const { return memo_->isVisibleTo(memo_->window()); }

void QtMemo::SetLines(const std::vector<std::string>& lines) {
  QString text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += QLatin1Char('\n');
    text += Utf8ToText(lines[i]);
  }
  memo_->setPlainText(text);
  memo_->moveCursor(QTextCursor::End);
}

void QtMemo::AppendLine(const std::string& line) {
  QTextCursor cursor(memo_->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertBlock();
  cursor.insertText(Utf8ToText(line));
  memo_->moveCursor(QTextCursor::End);
}

void QtMemo::ReplaceLastLine(const std::string& line) {
  QTextCursor cursor(memo_->document()->lastBlock());
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.insertText(Utf8ToText(line));
  memo_->moveCursor(QTextCursor::End);
}

}  // namespace brevox::detail
