// The log (LogView) shown in a multi-line text control.
//
// The lines themselves are kept as the bytes the file operations wrote; the
// control shows them decoded as UTF-8. Keeping them apart also keeps the
// difference between "no lines" and "one empty line", which a text document
// cannot show.
#pragma once

#include <string>
#include <vector>

#include "ui/shared_state.h"

class QPlainTextEdit;

namespace brevox::detail {

class BusyBatch;

class MemoLogView : public LogView {
 public:
  // Takes over `memo` with the given lines, leaving its visibility alone.
  // While `busy` runs a batch, every change lets the windows repaint.
  MemoLogView(QPlainTextEdit* memo, std::vector<std::string> lines, BusyBatch& busy);

  void Show() override;
  void Hide() override;
  bool Visible() const override;
  void Append(const std::string& line) override;
  void Clear() override;
  void ReplaceLast(const std::string& line) override;
  std::vector<std::string> Lines() const override { return lines_; }

  // Replaces every line at once.
  void SetLines(std::vector<std::string> lines);

 private:
  void ScrollToEnd();

  QPlainTextEdit* memo_;
  BusyBatch& busy_;
  std::vector<std::string> lines_;
};

}  // namespace brevox::detail
