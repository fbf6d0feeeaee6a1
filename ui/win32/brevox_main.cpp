// brevox.exe: with a path on the command line, compress it (or decompress a
// .bvx), delete the source and exit; without one, or when that fails, the
// window. A window program: Windows opens no console for it.
//
// Exit status (ui/program_end.h): 0 on success or an empty file, 2 when the
// operation refused and changed nothing, 1 on an error; after the window
// opened, 0 when it is closed. Started without a standard error to write
// to (a drop onto the icon, "Open with", a double-clicked .bvx), a refusal
// is shown in the message box before the program ends.
// First: it brings the flows' headers in before <windows.h>.
#include "ui/win32/Unit1.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstring>
#include <optional>
#include <string>

#include "container/platform/environment.h"
#include "container/platform/windows/wide_text.h"
#include "ui/program_end.h"
#include "ui/startup_run.h"
#include "ui/win32/Unit2.h"
#include "ui/win32/busy_batch.h"
#include "ui/win32/prompts.h"

namespace {

using namespace brevox::detail;

#if BREVOX_TEST_HOOKS
// For the screenshot script and the window test only: BREVOX_SCREENSHOT_STATE
// opens one of the window's states once it is shown; "drop" drops the files
// of BREVOX_SCREENSHOT_FILES (one path a line) onto the window, as the
// shell does (WM_DROPFILES).
void OpenScreenshotState(TForm1& form) {
  const std::optional<std::string> state = EnvironmentVariable("BREVOX_SCREENSHOT_STATE");
  if (!state) return;
  if (*state != "drop") {
    form.OpenScreenshotState(*state);
    return;
  }
  std::wstring names;
  const std::wstring files = Widen(EnvironmentVariable("BREVOX_SCREENSHOT_FILES").value_or(""));
  for (std::size_t start = 0; start < files.size();) {
    const std::size_t end = std::min(files.find(L'\n', start), files.size());
    if (end > start) names += files.substr(start, end - start) + L'\0';
    start = end + 1;
  }
  names += L'\0';
  const std::size_t bytes = names.size() * sizeof(wchar_t);
  const HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + bytes);
  auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(drop + 1, names.data(), bytes);
  ::GlobalUnlock(memory);
  ::PostMessageW(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
}
#endif

int RunWindow(StartupState& state, const StartupResult& result) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  TForm1 form1;
  std::optional<TForm2> form2;
  StartWindows(form1, form2, state, result);
#if BREVOX_TEST_HOOKS
  OpenScreenshotState(form1);
#endif
  MSG message{};
  BOOL got = 0;
  while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) DispatchWindowMessage(message);
  return got == 0 ? static_cast<int>(message.wParam) : kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  ProgramStart start(argc, argv);
  // Without standard streams (started from the desktop, or from a console,
  // which a window program does not share) the answer to --help or
  // --version is shown in a message box.
  if (start.result.answer && !start.from_terminal) {
    ::MessageBoxW(nullptr, Widen(*start.result.answer).c_str(), L"Brevox", MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  // An error of start-up is shown in the window's message box as well.
  const auto show_refusal = [](const std::string& text) { ShowErrorBox(nullptr, text); };
  if (const std::optional<int> status = EndStartup(start.state, start.result, start.from_terminal, show_refusal)) {
    return *status;
  }
  try {
    return RunWindow(start.state, start.result);
  } catch (const std::exception& e) {
    // No window could be made (the system refused one).
    const std::string text = ErrorMessageText(e.what());
    ReportOnStandardError(text);
    ShowErrorBox(nullptr, text);
    return kExitError;
  }
}
