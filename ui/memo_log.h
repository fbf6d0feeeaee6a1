// The log (LogView) shown in a multi-line text control.
//
// The lines themselves are kept as the bytes the file operations wrote; the
// control shows them as text. Keeping them apart also keeps the difference
// between "no lines" and "one empty line", which a text control cannot show.
#pragma once

#include <string>
#include <vector>

#include "ui/shared_state.h"

namespace brevox::detail {

class BusyBatch;

// A toolkit's multi-line text control, as the log uses it. Each change
// leaves the end of the text in view.
class MemoControl {
 public:
  virtual ~MemoControl() = default;
  virtual void SetVisible(bool visible) = 0;
  // Whether it is shown when its window is.
  virtual bool Visible() const = 0;
  virtual void SetLines(const std::vector<std::string>& lines) = 0;
  // Adds a line to a text of one line or more.
  virtual void AppendLine(const std::string& line) = 0;
  // Replaces the last line of a text of one line or more.
  virtual void ReplaceLastLine(const std::string& line) = 0;
};

class MemoLogView : public LogView {
 public:
  // Takes over `memo` with the given lines, leaving its visibility alone.
  // While `busy` runs a batch, every change lets the windows repaint.
  MemoLogView(MemoControl& memo, std::vector<std::string> lines, BusyBatch& busy);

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
  MemoControl& memo_;
  BusyBatch& busy_;
  std::vector<std::string> lines_;
};

}  // namespace brevox::detail
