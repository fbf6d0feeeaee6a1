#include "ui/win32/controls.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

#include "container/platform/windows/wide_text.h"

namespace brevox::detail {
namespace {

constexpr wchar_t kGroupBoxClass[] = L"TGroupBox";
// The frame inside a group box window.
constexpr int kFrameId = 1;

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

// Forms and their tab orders.
std::map<HWND, std::vector<HWND>>& TabOrders() {
  static std::map<HWND, std::vector<HWND>> orders;
  return orders;
}

// A group box holds its controls: their notifications go on to the form,
// which handles every control alike.
LRESULT CALLBACK GroupBoxProcedure(HWND box, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: return ::SendMessageW(::GetParent(box), message, w, l);
    case WM_SIZE: {
      // The frame fills the box.
      const HWND frame = ::GetDlgItem(box, kFrameId);
      ::SetWindowPos(frame, nullptr, 0, 0, LOWORD(l), HIWORD(l), SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default: return ::DefWindowProcW(box, message, w, l);
  }
}

void RegisterClassOnce(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (::GetClassInfoExW(::GetModuleHandleW(nullptr), name, &existing)) return;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  window_class.lpszClassName = name;
  // Icon 1 of the program's resources: the one Explorer shows.
  window_class.hIcon = ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(1));
  window_class.hIconSm = static_cast<HICON>(::LoadImageW(window_class.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                         ::GetSystemMetrics(SM_CXSMICON),
                                                         ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  if (::RegisterClassExW(&window_class) == 0) {
    throw std::runtime_error("Cannot register the window class: error " + std::to_string(::GetLastError()));
  }
}

HWND Create(const wchar_t* window_class, const std::wstring& text, DWORD style, HWND parent, int id,
            DWORD extended_style = 0) {
  return ::CreateWindowExW(extended_style, window_class, text.c_str(), style | WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                           nullptr);
}

bool IsPushButton(HWND control) {
  wchar_t name[16] = {};
  ::GetClassNameW(control, name, 16);
  if (::lstrcmpiW(name, L"Button") != 0) return false;
  const LONG_PTR type = ::GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

bool IsEdit(HWND control, bool& multi_line) {
  wchar_t name[16] = {};
  ::GetClassNameW(control, name, 16);
  multi_line = (::GetWindowLongPtrW(control, GWL_STYLE) & ES_MULTILINE) != 0;
  return ::lstrcmpiW(name, L"Edit") == 0;
}

// The control of `order` that has the focus, or is the window that has it
// (an edit's own child), or `order`'s end.
std::vector<HWND>::const_iterator Focused(const std::vector<HWND>& order, HWND focus) {
  for (auto it = order.begin(); it != order.end(); ++it) {
    if (*it == focus || ::IsChild(*it, focus)) return it;
  }
  return order.end();
}

void MoveFocus(const std::vector<HWND>& order, HWND focus, bool backwards) {
  const std::size_t count = order.size();
  const auto at = Focused(order, focus);
  std::size_t index = at == order.end() ? (backwards ? 0 : count - 1) : static_cast<std::size_t>(at - order.begin());
  for (std::size_t step = 0; step < count; ++step) {
    index = backwards ? (index + count - 1) % count : (index + 1) % count;
    const HWND next = order[index];
    if (!::IsWindowVisible(next) || !::IsWindowEnabled(next)) continue;
    ::SetFocus(next);
    bool multi_line = false;
    // Like a dialog: an edit reached with Tab has its text selected.
    if (IsEdit(next, multi_line) && !multi_line) ::SendMessageW(next, EM_SETSEL, 0, -1);
    return;
  }
}

}  // namespace

UINT WindowDpi(HWND window) {
  // Windows 10 version 1607 and later; the programs run from Windows 7 on.
  static const auto get_dpi_for_window = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi_for_window != nullptr) {
    const UINT dpi = get_dpi_for_window(window);
    if (dpi != 0) return dpi;
  }
  const HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

LayoutFonts::LayoutFonts(const Scale& scale) {
  for (const ControlFont font : {ControlFont::kForm, ControlFont::kBoldEdit, ControlFont::kSystemBold}) {
    const FontLayout layout = LayoutFont(font);
    fonts_[static_cast<std::size_t>(font)] =
        ::CreateFontW(scale(layout.height), 0, 0, 0, layout.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, Widen(layout.face).c_str());
  }
}

LayoutFonts::~LayoutFonts() {
  for (const HFONT font : fonts_) ::DeleteObject(font);
}

void RegisterFormClass(const wchar_t* name, WNDPROC procedure) {
  RegisterClassOnce(name, procedure);
  RegisterClassOnce(kGroupBoxClass, GroupBoxProcedure);
}

HWND CreateControl(HWND parent, int id, ControlKind kind, const char* caption, bool visible, bool checked,
                   bool read_only) {
  const std::wstring text = Widen(caption);
  const DWORD shown = visible ? WS_VISIBLE : 0;
  switch (kind) {
    case ControlKind::kButton: return Create(L"Button", text, shown | WS_TABSTOP | BS_PUSHBUTTON, parent, id);
    case ControlKind::kCheckBox: {
      const HWND box = Create(L"Button", text, shown | WS_TABSTOP | BS_AUTOCHECKBOX, parent, id);
      ::SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
      return box;
    }
    case ControlKind::kPasswordEdit: {
      const HWND edit =
          Create(L"Edit", text, shown | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, parent, id, WS_EX_CLIENTEDGE);
      // "*" for each character (visual styles would show dots), and no limit.
      ::SendMessageW(edit, EM_SETPASSWORDCHAR, L'*', 0);
      ::SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
      return edit;
    }
    case ControlKind::kMemo: {
      const DWORD style =
          shown | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | (read_only ? ES_READONLY : ES_WANTRETURN);
      const HWND memo = Create(L"Edit", text, style, parent, id, WS_EX_CLIENTEDGE);
      ::SendMessageW(memo, EM_SETLIMITTEXT, 0, 0);
      return memo;
    }
    case ControlKind::kGroupBox: {
      const HWND box = ::CreateWindowExW(
          WS_EX_CONTROLPARENT, kGroupBoxClass, text.c_str(), shown | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
          0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
      const HWND frame = Create(L"Button", text, WS_VISIBLE | BS_GROUPBOX, box, kFrameId);
      // Below the box's own controls.
      ::SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return box;
    }
    case ControlKind::kLabel: return Create(L"Static", text, shown | SS_LEFT | SS_NOPREFIX, parent, id);
  }
  return nullptr;
}

void PlaceLayoutControl(HWND control, ControlKind kind, const LayoutRect& place, const Scale& scale, HFONT font) {
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (kind == ControlKind::kGroupBox) {
    ::SendMessageW(::GetDlgItem(control, kFrameId), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  int width = scale(place.width);
  int height = scale(place.height);
  if (place.width < 0) {
    // As large as its caption, in its font.
    const std::wstring text = WindowText(control).empty() ? L" " : WindowText(control);
    const HDC dc = ::GetDC(control);
    const HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    width = size.cx;
    height = size.cy;
  }
  ::SetWindowPos(control, nullptr, scale(place.x), scale(place.y), width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(control, nullptr, TRUE);
}

SIZE OuterSize(const WindowLayout& layout, const Scale& scale) { return {scale(layout.width), scale(layout.height)}; }

HWND CreateForm(const WindowLayout& layout, const wchar_t* class_name) {
  ::SetLastError(ERROR_SUCCESS);
  const HWND form =
      ::CreateWindowExW(0, class_name, Widen(layout.caption).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, layout.x,
                        layout.y, layout.width, layout.height, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (form == nullptr) return nullptr;
  // The layout is in pixels at 96 dots per inch: on a monitor with more,
  // the window grows with them.
  const SIZE size = OuterSize(layout, Scale(WindowDpi(form)));
  if (size.cx != layout.width || size.cy != layout.height) {
    ::SetWindowPos(form, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return form;
}

void RegisterTabOrder(HWND form, std::vector<HWND> order) { TabOrders()[form] = std::move(order); }

void ForgetTabOrder(HWND form) { TabOrders().erase(form); }

bool HandleFormKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || (message.wParam != VK_TAB && message.wParam != VK_RETURN)) return false;
  const auto found = TabOrders().find(::GetAncestor(message.hwnd, GA_ROOT));
  if (found == TabOrders().end()) return false;
  if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0) return false;
  const HWND focus = ::GetFocus();
  if (message.wParam == VK_TAB) {
    MoveFocus(found->second, focus, ::GetKeyState(VK_SHIFT) < 0);
    return true;
  }
  // Enter: the focused button is pressed; no button is a default button,
  // so Enter elsewhere presses nothing. An editable memo takes it as a new
  // line.
  bool multi_line = false;
  if (IsEdit(focus, multi_line) && multi_line) {
    return (::GetWindowLongPtrW(focus, GWL_STYLE) & ES_READONLY) != 0;
  }
  if (IsPushButton(focus)) ::SendMessageW(focus, BM_CLICK, 0, 0);
  return true;
}

void FocusFirstControl(HWND form) {
  const auto found = TabOrders().find(form);
  if (found == TabOrders().end()) return;
  for (const HWND control : found->second) {
    if (::IsWindowVisible(control) && ::IsWindowEnabled(control)) {
      ::SetFocus(control);
      return;
    }
  }
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return text;
}

void SetWindowTextUtf8(HWND window, const std::string& text) { ::SetWindowTextW(window, Widen(text).c_str()); }

}  // namespace brevox::detail
