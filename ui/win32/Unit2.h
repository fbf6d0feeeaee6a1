// The help window on Win32: a fixed, editable help text and a button that
// hides the window again. Created hidden at start-up and kept until the
// program ends, so edits to the text last as long as the program runs.
#pragma once

#include <windows.h>

#include "ui/form_layout.h"
#include "ui/win32/layout_window.h"

namespace brevox::detail {

class TForm2 : public LayoutWindow<Form2Control, kForm2ControlCount> {
 public:
  TForm2();

  // Shows the window in front, the focus on its button.
  void Show();
  void BnClosehelpClick();

 protected:
  LRESULT OnMessage(UINT message, WPARAM w, LPARAM l) override;
};

}  // namespace brevox::detail
