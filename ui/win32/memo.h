// The log's text control on Win32: a read-only multi-line edit, lines
// joined by CR LF. The start of the last line is kept, so that progress
// replaces it without touching the rest of the text.
#pragma once

#include <windows.h>

#include "ui/memo_log.h"

namespace brevox::detail {

class Win32Memo : public MemoControl {
 public:
  explicit Win32Memo(HWND memo) : memo_(memo) {}

  void SetVisible(bool visible) override;
  bool Visible() const override;
  void SetLines(const std::vector<std::string>& lines) override;
  void AppendLine(const std::string& line) override;
  void ReplaceLastLine(const std::string& line) override;

 private:
  void ReplaceFrom(LRESULT start, const std::wstring& text);

  HWND memo_;
  // Where the last line starts, in UTF-16 units.
  LRESULT last_line_ = 0;
};

}  // namespace brevox::detail
