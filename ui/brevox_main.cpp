// brevox: with a path on the command line, compress it (or decompress a
// .bvx), delete the source and exit; without one, or when that fails, the
// window.
//
// Command-line mode runs before any window exists, so a run that succeeds
// needs no display. Exit status: 0 on success or an empty file, 2 when the
// operation refused and changed nothing, 1 on an error; after the window
// opened, 0 when it is closed.
#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/error_text.h"
#include "container/posix/paths.h"
#include "container/posix/temp_file_cleanup.h"
#include "ui/startup_run.h"
#include "ui/window_prompts.h"

namespace {

using namespace brevox;

constexpr int kExitError = 1;
constexpr int kExitNothingChanged = 2;

int Fail(const std::string& text) {
  std::fprintf(stderr, "brevox: %s\n", ErrorMessageText(text).c_str());
  return kExitError;
}

bool DisplayConfigured() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// For scripts/screenshots.sh only: BREVOX_SCREENSHOT_STATE opens one of the
// window's boxes as soon as the window is up.
void OpenScreenshotState(TForm1& form) {
  const QByteArray state = qgetenv("BREVOX_SCREENSHOT_STATE");
  if (state == "retype") {
    form.Cbpw->setChecked(true);
    form.State().SetPassword("secret");
    form.State().Log().Show();
    form.State().Log().Clear();
    form.State().Log().Append("Compressing... ");
    form.GBpw->show();
    form.Edit1->setText(QStringLiteral("secr"));
    form.Edit1->setFocus();
  } else if (state == "password") {
    form.State().RequestPassword();
    form.Edpw2->setText(QStringLiteral("sesame"));
  } else if (state == "log") {
    LogView& log = form.State().Log();
    log.Clear();
    for (const char* line : {"Compressing... ", "report.txt.bvx -> 41%", "Original file deleted!",
                             "notes.txt.bvx -> 38%", "Original file deleted!"}) {
      log.Append(line);
    }
    log.Show();
  } else if (state == "help") {
    form.BnHelpClick();
  }
}

int RunWindow(char* program, StartupState& state, const StartupResult& result) {
  // Qt sees none of the arguments: they name the file, not Qt options.
  int qt_argc = 1;
  char* qt_argv[] = {program, nullptr};
  QApplication application(qt_argc, qt_argv);
  QtWindowPrompts prompts;
  TForm1 form1(prompts);
  form1.Create(state, result);
  TForm2 form2;
  form1.SetHelpWindow(&form2);
  form1.show();
  OpenScreenshotState(form1);
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  RemoveTemporaryFilesOnSignals("brevox");
  StartupState state;
  const StartupResult result =
      RunStartup(state, ProgramPath(), std::vector<std::string>(argv + 1, argv + argc));

  if (result.Finished()) {
    if (!result.outcome || *result.outcome == Refusal::kEmpty) return 0;
    // Refused without changing anything ("Checksum ERROR", "Existing file
    // ... is same or newer!", "This is not a Brevox File").
    std::fprintf(stderr, "brevox: %s\n", state.Log().Lines().back().c_str());
    return kExitNothingChanged;
  }

  if (!DisplayConfigured()) {
    if (const auto error = result.Error()) return Fail(*error);
    std::fprintf(stderr,
                 "brevox: no display for the window (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset)\n"
                 "usage: brevox FILE  (FILE.bvx is decompressed, any other file compressed)\n");
    return kExitError;
  }
  return RunWindow(argv[0], state, result);
}
