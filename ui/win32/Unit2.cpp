#include "ui/win32/Unit2.h"

#include <string>

#include "ui/help_text.h"

namespace brevox::detail {
namespace {

constexpr wchar_t kClassName[] = L"TForm2";

}  // namespace

TForm2::TForm2() : LayoutWindow<Form2Control, kForm2ControlCount>(kForm2Window, kClassName, kForm2Controls) {
  std::string text;
  for (std::size_t i = 0; i < kHelpLines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += kHelpLines[i];
  }
  SetWindowTextUtf8(At(Form2Control::kMemo1), text);
  SetTabOrder(kForm2TabOrder);
  Attach();
}

void TForm2::Show() {
  ::ShowWindow(Handle(), SW_SHOW);
  ::SetForegroundWindow(Handle());
  ::SetFocus(At(Form2Control::kBnClosehelp));
}

void TForm2::BnClosehelpClick() { ::ShowWindow(Handle(), SW_HIDE); }

LRESULT TForm2::OnMessage(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      if (ControlOf(w) == Form2Control::kBnClosehelp && HIWORD(w) == BN_CLICKED) BnClosehelpClick();
      return 0;
    // Closed, it is only hidden.
    case WM_CLOSE: BnClosehelpClick(); return 0;
    default: return Default(message, w, l);
  }
}

}  // namespace brevox::detail
