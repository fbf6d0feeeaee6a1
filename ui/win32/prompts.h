// The prompts on Win32: the common file-open dialog, the message box and
// the system beep, owned by the main window.
#pragma once

#include <windows.h>

#include "ui/form_prompts.h"

namespace brevox::detail {

class Win32Prompts : public FormPrompts {
 public:
  void SetOwner(HWND owner) { owner_ = owner; }

  // Several existing files may be chosen; the dialog leaves the current
  // directory at their folder.
  std::optional<std::vector<std::string>> ChooseFiles(const FileOpenRequest& request) override;
  void ShowError(const std::string& text) override;
  void Beep() override;

 private:
  HWND owner_ = nullptr;
};

// The message box for an error: the text, the error icon, OK, the program's
// title as caption.
void ShowErrorBox(HWND owner, const std::string& text);

// "all files|*.*" -> L"all files\0*.*\0\0", the dialog's form of a filter.
std::wstring DialogFilter(const std::string& filter);

// What the dialog returns in its file buffer with several files allowed:
// the folder and then each name, or one full path; a NUL after each, two
// at the end.
std::vector<std::string> ChosenFiles(const std::wstring& buffer);

}  // namespace brevox::detail
