// A top-level window built from the layout's tables: its controls, kept at
// their places and in their fonts at the window's dots per inch (also when
// it moves to a monitor with others), the focus it had when another window
// was activated, Tab and Enter as a dialog takes them, and its messages
// passed on to the form's OnMessage.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "ui/form_layout.h"
#include "ui/win32/controls.h"
#include "ui/win32/prompts.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace brevox::detail {

template <typename Control, std::size_t kCount>
class LayoutWindow {
 public:
  using Rows = std::array<ControlLayout<Control>, kCount>;

  LayoutWindow(const WindowLayout& layout, const wchar_t* class_name, const Rows& rows) : rows_(rows) {
    RegisterFormClass(class_name, Procedure);
    window_ = CreateForm(layout, class_name);
    if (window_ == nullptr)
      throw std::runtime_error("Cannot create the window " + std::string(layout.caption) + ": error " +
                               std::to_string(::GetLastError()));
    for (const ControlLayout<Control>& row : rows_) {
      const HWND parent = row.box ? At(*row.box) : window_;
      controls_[static_cast<std::size_t>(row.id)] = CreateLayoutControl(parent, IdOf(row.id), row);
    }
    // A group box covers the controls below it; a later one an earlier.
    for (const ControlLayout<Control>& row : rows_) {
      if (row.kind == ControlKind::kGroupBox) {
        ::SetWindowPos(At(row.id), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
    }
    Place();
  }
  virtual ~LayoutWindow() {
    ForgetTabOrder(window_);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  LayoutWindow(const LayoutWindow&) = delete;
  LayoutWindow& operator=(const LayoutWindow&) = delete;

  HWND Handle() const { return window_; }
  HWND At(Control control) const { return controls_[static_cast<std::size_t>(control)]; }

 protected:
  template <std::size_t kTabStops>
  void SetTabOrder(const std::array<Control, kTabStops>& order) {
    std::vector<HWND> windows;
    for (const Control control : order) windows.push_back(At(control));
    RegisterTabOrder(window_, std::move(windows));
  }

  // Called at the end of the form's constructor: from then on its
  // OnMessage takes the window's messages.
  void Attach() { ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this)); }

  static int IdOf(Control control) { return kFirstId + static_cast<int>(control); }
  static std::optional<Control> ControlOf(WPARAM w) {
    const int index = LOWORD(w) - kFirstId;
    if (index < 0 || index >= static_cast<int>(kCount)) return std::nullopt;
    return static_cast<Control>(index);
  }

  // The form's messages; what it leaves goes to Default.
  virtual LRESULT OnMessage(UINT message, WPARAM w, LPARAM l) = 0;

  LRESULT Default(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
      case WM_ACTIVATE:
        // A window that is not a dialog gets the focus itself when it is
        // activated again: the control that had it gets it back.
        if (LOWORD(w) == WA_INACTIVE) {
          const HWND focus = ::GetFocus();
          if (focus != nullptr && ::IsChild(window_, focus)) focus_ = focus;
        } else if (focus_ != nullptr && ::IsWindowVisible(focus_)) {
          ::SetFocus(focus_);
          return 0;
        }
        break;
      case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(l);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        Place();
        return 0;
      }
      default: break;
    }
    return ::DefWindowProcW(window_, message, w, l);
  }

 private:
  static constexpr int kFirstId = 100;

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* form = reinterpret_cast<LayoutWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) return ::DefWindowProcW(window, message, w, l);
    // Nothing is thrown through the system's frames.
    try {
      return form->OnMessage(message, w, l);
    } catch (const std::exception& e) {
      ShowErrorBox(window, e.what());
      return 0;
    }
  }

  // Every control at its place and in its font at the window's dots per inch.
  void Place() {
    const Scale scale(WindowDpi(window_));
    auto fonts = std::make_unique<LayoutFonts>(scale);
    ::SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts->Get(ControlFont::kForm)), FALSE);
    for (const ControlLayout<Control>& row : rows_) {
      PlaceLayoutControl(At(row.id), row.kind, row.place, scale, fonts->Get(row.font));
    }
    // The old fonts go once no control uses them.
    fonts_.swap(fonts);
  }

  const Rows& rows_;
  HWND window_ = nullptr;
  std::array<HWND, kCount> controls_{};
  std::unique_ptr<LayoutFonts> fonts_;
  HWND focus_ = nullptr;
};

}  // namespace brevox::detail
