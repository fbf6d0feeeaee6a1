// The main window on Win32: the controls of the layout as Windows controls,
// their notifications passed on to the flows (ui/main_form.h), and the few
// things only a toolkit can do. Files dropped onto the window arrive as
// WM_DROPFILES.
#pragma once

// Before <windows.h>: its macros `near` and `far` would meet names of the
// engine, which the flows' headers reach.
#include "ui/main_form.h"

#include <windows.h>

#include <memory>

#include "ui/win32/busy_batch.h"
#include "ui/win32/layout_window.h"
#include "ui/win32/memo.h"
#include "ui/win32/prompts.h"

namespace brevox::detail {

class TForm2;

class TForm1 : public MainForm, public LayoutWindow<Form1Control, kForm1ControlCount> {
 public:
  TForm1();
  ~TForm1() override;

  // The help window that "Help" shows; not owned, may be absent.
  void SetHelpWindow(TForm2* help) { help_ = help; }
  // Shows the window, the focus on the first control of the tab order.
  void Show();

 protected:
  bool Checked(Form1Control box) const override;
  void SetChecked(Form1Control box, bool checked) override;
  void SetVisible(Form1Control control, bool visible) override;
  std::string Text(Form1Control edit) const override;
  void SetText(Form1Control edit, const std::string& text) override;
  void Focus(Form1Control control) override;
  bool Showing() const override;
  void BringToFront() override;
  void CloseWindow() override;
  void ShowHelpWindow() override;

  LRESULT OnMessage(UINT message, WPARAM w, LPARAM l) override;

 private:
  void DroppedFiles(HDROP drop);

  Win32Prompts prompts_;
  Win32BusyBatch busy_;
  std::unique_ptr<Win32Memo> memo_;
  TForm2* help_ = nullptr;
};

}  // namespace brevox::detail
