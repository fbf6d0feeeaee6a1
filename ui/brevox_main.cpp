// brevox: with a path on the command line, compress it (or decompress a
// .bvx), delete the source and exit; without one, or when that fails, the
// window.
//
// Command-line mode runs before any window exists, so a run that succeeds
// needs no display. An error of command-line mode is printed to standard
// error before the window is tried, so it is seen even when no display can
// be opened. Exit status: 0 on success or an empty file, 2 when the
// operation refused and changed nothing, 1 on an error or when no display
// can be opened; after the window opened, 0 when it is closed.
#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "container/platform/environment.h"
#include "container/platform/fd_io.h"
#include "container/platform/paths.h"
#include "container/platform/temp_file_cleanup.h"
#include "container/platform/test_pause.h"
#include "container/text_policy.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/error_text.h"
#include "ui/startup_run.h"
#include "ui/window_frame.h"
#include "ui/window_prompts.h"

namespace {

using namespace brevox;

using namespace brevox::detail;

constexpr int kExitError = 1;
constexpr int kExitNothingChanged = 2;

constexpr const char* kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
constexpr char kUsage[] = "usage: brevox FILE  (FILE.bvx is decompressed, any other file compressed)\n";

int Fail(const std::string& text) {
  std::fprintf(stderr, "brevox: %s\n", EscapeControlCharacters(ErrorMessageText(text)).c_str());
  return kExitError;
}

// "DISPLAY=:58": the display settings the window would use; empty when none
// is set.
std::string DisplaySettings() {
  std::string settings;
  for (const char* name : kDisplayVariables) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    if (!settings.empty()) settings += ", ";
    settings += std::string(name) + "=" + value;
  }
  return settings;
}

// Qt ends the process with abort() when it cannot open a display. While the
// application starts, Qt's messages are held back, and a fatal one ends the
// program with a plain message and status 1 instead; on success the held
// messages are printed as Qt would have printed them.
struct ToolkitStart {
  bool show_usage = false;
  std::vector<QString> held;
};
ToolkitStart* toolkit_start = nullptr;

void HoldToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "brevox: no display for the window (cannot open %s)\n%s", DisplaySettings().c_str(),
                 toolkit_start->show_usage ? kUsage : "");
    std::fflush(stderr);
    // Nothing to clean up: no file is open yet.
    std::_Exit(kExitError);
  }
  toolkit_start->held.push_back(qFormatLogMessage(type, context, message));
}

#if BREVOX_TEST_HOOKS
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
  } else if (state == "drop") {
    // BREVOX_SCREENSHOT_FILES: the dropped files, one path per line.
    QMimeData files;
    QList<QUrl> urls;
    for (const QByteArray& path : qgetenv("BREVOX_SCREENSHOT_FILES").split('\n')) {
      if (!path.isEmpty()) urls << QUrl::fromLocalFile(QString::fromLocal8Bit(path));
    }
    files.setUrls(urls);
    const QPoint where(form.width() / 2, form.height() / 2);
    QDragEnterEvent enter(where, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDropEvent drop(where, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
  }
}
#endif

int RunWindow(char* program, StartupState& state, const StartupResult& result) {
  // Qt sees none of the arguments: they name the file, not Qt options.
  int qt_argc = 1;
  char* qt_argv[] = {program, nullptr};
  ToolkitStart start{!result.Error().has_value(), {}};
  toolkit_start = &start;
  const QtMessageHandler qt_handler = qInstallMessageHandler(HoldToolkitMessage);
  QApplication application(qt_argc, qt_argv);
  qInstallMessageHandler(qt_handler);
  for (const QString& message : start.held) std::fprintf(stderr, "%s\n", qPrintable(message));
  toolkit_start = nullptr;

  QApplication::setWindowIcon(ProgramIcon());
  QtWindowPrompts prompts;
  TForm1 form1(prompts);
  form1.Create(state, result);
  TForm2 form2;
  form1.SetHelpWindow(&form2);
  form1.show();
#if BREVOX_TEST_HOOKS
  OpenScreenshotState(form1);
#endif
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  PrepareStandardStreams();
  RemoveTemporaryFilesOnInterrupt("brevox");
  AllowTestPauses();
  StartupState state;
  const StartupResult result = RunStartup(state, ProgramPath(), CommandLineArguments(argc, argv));

  if (result.answer) {
    std::fputs(result.answer->c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : kExitError;
  }
  for (const std::string& notice : state.Notices()) {
    std::fprintf(stderr, "brevox: %s\n", EscapeControlCharacters(notice).c_str());
  }
  if (result.Finished()) {
    if (!result.outcome || *result.outcome == Refusal::kEmpty) return 0;
    // Refused without changing anything ("Checksum ERROR", "Existing file
    // ... is same or newer!", "This is not a Brevox File").
    std::fprintf(stderr, "brevox: %s\n", EscapeControlCharacters(state.Log().Lines().back()).c_str());
    return kExitNothingChanged;
  }

  // The window shows the error in its message box as well.
  const std::optional<std::string> error = result.Error();
  if (error) Fail(*error);
  if (DisplaySettings().empty()) {
    if (!error) {
      std::fprintf(stderr,
                   "brevox: no display for the window (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset)\n%s",
                   kUsage);
    }
    return kExitError;
  }
  return RunWindow(argv[0], state, result);
}
