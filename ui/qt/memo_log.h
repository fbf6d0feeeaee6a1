// The log's text control on Qt: a QPlainTextEdit, one text block a line.
#pragma once

#include "ui/memo_log.h"

class QPlainTextEdit;

namespace brevox::detail {

class QtMemo : public MemoControl {
 public:
  explicit QtMemo(QPlainTextEdit* memo) : memo_(memo) {}

  void SetVisible(bool visible) override;
  bool Visible() const override;
  void SetLines(const std::vector<std::string>& lines) override;
  void AppendLine(const std::string& line) override;
  void ReplaceLastLine(const std::string& line) override;

 private:
  QPlainTextEdit* memo_;
};

}  // namespace brevox::detail
