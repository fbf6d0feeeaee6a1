#include "ui/win32/Unit1.h"

#include <shellapi.h>

#include "container/platform/windows/wide_text.h"
#include "ui/win32/Unit2.h"

namespace brevox::detail {
namespace {

constexpr wchar_t kClassName[] = L"TForm1";
// Posted once a drop has ended: its files are handled then.
constexpr UINT kHandleDrop = WM_APP + 1;

}  // namespace

TForm1::TForm1()
    : MainForm(prompts_, busy_),
      LayoutWindow<Form1Control, kForm1ControlCount>(kForm1Window, kClassName, kForm1Controls) {
  prompts_.SetOwner(Handle());
  SetTabOrder(kForm1TabOrder);
  memo_ = std::make_unique<Win32Memo>(At(Form1Control::kMemo1));
  BindControls(*memo_);
  ::DragAcceptFiles(Handle(), TRUE);
  Attach();
}

TForm1::~TForm1() = default;

void TForm1::Show() {
  ::ShowWindow(Handle(), SW_SHOW);
  ::UpdateWindow(Handle());
  FocusFirstControl(Handle());
}

bool TForm1::Checked(Form1Control box) const { return ::SendMessageW(At(box), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// A check box set from code runs its click handler as a click does, and
// only when its state changes (BM_SETCHECK itself notifies nobody).
void TForm1::SetChecked(Form1Control box, bool checked) {
  if (Checked(box) == checked) return;
  ::SendMessageW(At(box), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  Click(box);
}

void TForm1::SetVisible(Form1Control control, bool visible) { ::ShowWindow(At(control), visible ? SW_SHOW : SW_HIDE); }

std::string TForm1::Text(Form1Control edit) const { return Narrow(WindowText(At(edit))); }

void TForm1::SetText(Form1Control edit, const std::string& text) { SetWindowTextUtf8(At(edit), text); }

void TForm1::Focus(Form1Control control) { ::SetFocus(At(control)); }

bool TForm1::Showing() const { return ::IsWindowVisible(Handle()) != 0; }

void TForm1::BringToFront() {
  ::SetForegroundWindow(Handle());
  ::BringWindowToTop(Handle());
}

void TForm1::CloseWindow() { ::SendMessageW(Handle(), WM_CLOSE, 0, 0); }

void TForm1::ShowHelpWindow() {
  if (help_ != nullptr) help_->Show();
}

void TForm1::DroppedFiles(HDROP drop) {
  std::vector<std::string> files;
  const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    ::DragQueryFileW(drop, i, name.data(), length + 1);
    name.resize(length);
    files.push_back(Narrow(name));
  }
  ::DragFinish(drop);
  if (!TakesDrop(files)) return;
  TakeDrop(std::move(files));
  ::PostMessageW(Handle(), kHandleDrop, 0, 0);
}

LRESULT TForm1::OnMessage(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND: {
      const std::optional<Form1Control> control = ControlOf(w);
      if (!control || l == 0) break;
      if (HIWORD(w) == BN_CLICKED) Click(*control);
      if (HIWORD(w) == EN_CHANGE) Change(*control);
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      // The log is read-only, but shown on the colour of text to read.
      if (reinterpret_cast<HWND>(l) == At(Form1Control::kMemo1)) {
        const HDC dc = reinterpret_cast<HDC>(w);
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case WM_SETCURSOR:
      if (busy_.SetBusyCursor()) return TRUE;
      break;
    case WM_DROPFILES: DroppedFiles(reinterpret_cast<HDROP>(w)); return 0;
    case kHandleDrop: HandleDrop(); return 0;
    // A batch is not cut short by the end of the session: Windows asks the
    // user to wait, or to end the program anyway.
    case WM_QUERYENDSESSION: return Busy().Running() ? FALSE : TRUE;
    case WM_CLOSE:
      // The program ends when the main window closes, help window or not.
      if (FormCloseQuery()) {
        ::ShowWindow(Handle(), SW_HIDE);
        ::PostQuitMessage(0);
      }
      return 0;
    default: break;
  }
  return Default(message, w, l);
}

}  // namespace brevox::detail
