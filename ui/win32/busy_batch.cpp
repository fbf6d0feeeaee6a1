#include "ui/win32/busy_batch.h"

#include "ui/win32/controls.h"

namespace brevox::detail {
namespace {

// Long enough to take in everything queued, short enough never to be felt.
constexpr ULONGLONG kHandleAllMilliseconds = 100;

// WM_QUIT taken out of the queue while a batch runs goes back for the
// message loop that ends the program.
bool Requeued(const MSG& message) {
  if (message.message != WM_QUIT) return false;
  ::PostQuitMessage(static_cast<int>(message.wParam));
  return true;
}

}  // namespace

bool IsInputMessage(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) || message == WM_INPUT ||
         (message >= WM_NCMOUSEHOVER && message <= WM_MOUSELEAVE) || message == WM_CONTEXTMENU;
}

void DispatchWindowMessage(MSG& message) {
  if (HandleFormKey(message)) return;
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

bool Win32BusyBatch::SetBusyCursor() const {
  if (!Running()) return false;
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  return true;
}

void Win32BusyBatch::HoldInput() { cursor_before_ = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT)); }

void Win32BusyBatch::ReleaseInput() {
  ::SetCursor(cursor_before_ != nullptr ? cursor_before_ : ::LoadCursorW(nullptr, IDC_ARROW));
}

void Win32BusyBatch::HandleAllButInput() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
    if (Requeued(message)) return;
    DispatchWindowMessage(message);
  }
}

void Win32BusyBatch::HandleAll() {
  const ULONGLONG until = ::GetTickCount64() + kHandleAllMilliseconds;
  MSG message;
  while (::GetTickCount64() < until && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (Requeued(message)) return;
    if (InputHeld() && IsInputMessage(message.message)) continue;
    DispatchWindowMessage(message);
  }
}

}  // namespace brevox::detail
