// The layout's controls as Win32 windows, for both forms: their window
// classes and styles, the fonts, places scaled to the window's dots per
// inch, and the keys a dialog would handle (Tab, Shift+Tab, Enter).
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "ui/form_layout.h"

namespace brevox::detail {

// Pixels at 96 dots per inch, the layout's, at the window's own.
class Scale {
 public:
  explicit Scale(UINT dpi) : dpi_(static_cast<int>(dpi)) {}
  int operator()(int pixels) const { return ::MulDiv(pixels, dpi_, 96); }
  UINT Dpi() const { return static_cast<UINT>(dpi_); }

 private:
  int dpi_;
};

// The dots per inch of the monitor a window is on (per-monitor aware: its
// own; on systems before Windows 10, the system's).
UINT WindowDpi(HWND window);

// The layout's three fonts at one scale.
class LayoutFonts {
 public:
  explicit LayoutFonts(const Scale& scale);
  ~LayoutFonts();
  LayoutFonts(const LayoutFonts&) = delete;
  LayoutFonts& operator=(const LayoutFonts&) = delete;

  HFONT Get(ControlFont font) const { return fonts_[static_cast<std::size_t>(font)]; }

 private:
  std::array<HFONT, 3> fonts_{};
};

// Registers the forms' window classes and the group boxes' (once).
void RegisterFormClass(const wchar_t* name, WNDPROC procedure);

// A control of the layout, hidden or shown as the layout says, in `parent`
// (a form or a group box), at its place at `scale`; `id` is its command
// identifier. A group box is a window of its own holding its controls,
// which covers the controls below it when shown.
HWND CreateControl(HWND parent, int id, ControlKind kind, const char* caption, bool visible, bool checked,
                   bool read_only);
template <typename Control>
HWND CreateLayoutControl(HWND parent, int id, const ControlLayout<Control>& row) {
  return CreateControl(parent, id, row.kind, row.caption, row.visible, row.checked, row.read_only);
}
// Puts a control at its place at `scale` with its font; a label takes the
// size of its caption.
void PlaceLayoutControl(HWND control, ControlKind kind, const LayoutRect& place, const Scale& scale, HFONT font);

// A form's outer size at `scale`, its frame included.
SIZE OuterSize(const WindowLayout& layout, const Scale& scale);

// A top-level window created for a layout: hidden, at its designed place
// and size.
HWND CreateForm(const WindowLayout& layout, const wchar_t* class_name);

// Keys as a dialog takes them, for the forms registered here: Tab and
// Shift+Tab move the focus along the form's tab order (shown controls only),
// Enter presses the focused button and does nothing in a one-line edit or
// on a check box. True when `message` was such a key and has been handled.
void RegisterTabOrder(HWND form, std::vector<HWND> order);
void ForgetTabOrder(HWND form);
bool HandleFormKey(const MSG& message);
// Gives the focus to the first shown control of the form's tab order.
void FocusFirstControl(HWND form);

// UTF-8 <-> UTF-16 for the window functions.
std::wstring WindowText(HWND window);
void SetWindowTextUtf8(HWND window, const std::string& text);

}  // namespace brevox::detail
