#include "ui/win32/memo.h"

#include "container/platform/windows/wide_text.h"

namespace brevox::detail {

void Win32Memo::SetVisible(bool visible) { ::ShowWindow(memo_, visible ? SW_SHOW : SW_HIDE); }

bool Win32Memo::Visible() const { return (::GetWindowLongPtrW(memo_, GWL_STYLE) & WS_VISIBLE) != 0; }

void Win32Memo::SetLines(const std::vector<std::string>& lines) {
  std::wstring text;
  last_line_ = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += L"\r\n";
    last_line_ = static_cast<LRESULT>(text.size());
    text += Widen(lines[i]);
  }
  ::SetWindowTextW(memo_, text.c_str());
  ReplaceFrom(::GetWindowTextLengthW(memo_), L"");
}

void Win32Memo::AppendLine(const std::string& line) {
  const LRESULT end = ::GetWindowTextLengthW(memo_);
  ReplaceFrom(end, L"\r\n" + Widen(line));
  last_line_ = end + 2;
}

void Win32Memo::ReplaceLastLine(const std::string& line) { ReplaceFrom(last_line_, Widen(line)); }

// Replaces the text from `start` to the end, and shows the end.
void Win32Memo::ReplaceFrom(LRESULT start, const std::wstring& text) {
  ::SendMessageW(memo_, EM_SETSEL, static_cast<WPARAM>(start), -1);
  ::SendMessageW(memo_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  ::SendMessageW(memo_, EM_SCROLLCARET, 0, 0);
}

}  // namespace brevox::detail
