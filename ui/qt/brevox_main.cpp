// brevox: with a path on the command line, compress it (or decompress a
// .bvx), delete the source and exit; without one, or when that fails, the
// window.
//
// Command-line mode runs before any window exists, so a run that succeeds
// needs no display. An error of command-line mode is printed to standard
// error before the window is tried, so it is seen even when no display can
// be opened. Exit status (ui/program_end.h): 0 on success or an empty file,
// 2 when the operation refused and changed nothing, 1 on an error or when no
// display can be opened; after the window opened, 0 when it is closed.
// Started without a terminal, a refusal is also shown in the message box,
// where a display can be opened.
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
#include "ui/error_text.h"
#include "ui/program_end.h"
#include "ui/qt/Unit1.h"
#include "ui/qt/Unit2.h"
#include "ui/qt/window_frame.h"
#include "ui/qt/window_prompts.h"
#include "ui/startup_run.h"

namespace {

using namespace brevox;

using namespace brevox::detail;

constexpr const char* kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
constexpr char kUsage[] = "usage: brevox FILE  (FILE.bvx is decompressed, any other file compressed)\n";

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
  int exit_status = kExitError;
  std::vector<QString> held;
};
ToolkitStart* toolkit_start = nullptr;

void HoldToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "brevox: no display for the window (cannot open %s)\n%s", DisplaySettings().c_str(),
                 toolkit_start->show_usage ? kUsage : "");
    std::fflush(stderr);
    // Nothing to clean up: no file is open yet.
    std::_Exit(toolkit_start->exit_status);
  }
  toolkit_start->held.push_back(qFormatLogMessage(type, context, message));
}

#if BREVOX_TEST_HOOKS
// For scripts/screenshots.sh only: BREVOX_SCREENSHOT_STATE opens one of the
// window's boxes as soon as the window is up.
void OpenScreenshotState(TForm1& form) {
  const QByteArray state = qgetenv("BREVOX_SCREENSHOT_STATE");
  if (state != "drop") {
    form.OpenScreenshotState(state.toStdString());
  } else {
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

// The application, once it has opened its display. Qt sees none of the
// arguments: they name the file, not Qt options.
class Application {
 public:
  Application(char* program, ToolkitStart start) : start_(std::move(start)), argv_{program, nullptr} {
    toolkit_start = &start_;
    const QtMessageHandler qt_handler = qInstallMessageHandler(HoldToolkitMessage);
    application_.emplace(argc_, argv_);
    qInstallMessageHandler(qt_handler);
    for (const QString& message : start_.held) std::fprintf(stderr, "%s\n", qPrintable(message));
    toolkit_start = nullptr;
    QApplication::setWindowIcon(ProgramIcon());
  }

 private:
  ToolkitStart start_;
  int argc_ = 1;
  char* argv_[2];
  std::optional<QApplication> application_;
};

// A refusal of command-line mode in the message box, for whoever started the
// program from a desktop; nothing to show it on without a display.
void ShowRefusal(char* program, const std::string& text) {
  if (DisplaySettings().empty()) return;
  Application application(program, {false, kExitNothingChanged, {}});
  QtWindowPrompts prompts;
  prompts.ShowError(nullptr, QString::fromStdString(text));
}

int RunWindow(char* program, StartupState& state, const StartupResult& result) {
  Application application(program, {!result.Error().has_value(), kExitError, {}});
  QtWindowPrompts prompts;
  TForm1 form1(prompts);
  std::optional<TForm2> form2;
  StartWindows(form1, form2, state, result);
#if BREVOX_TEST_HOOKS
  OpenScreenshotState(form1);
#endif
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  ProgramStart start(argc, argv);
  // An error of start-up is shown in the window's message box as well.
  const auto show_refusal = [program = argv[0]](const std::string& text) { ShowRefusal(program, text); };
  if (const std::optional<int> status = EndStartup(start.state, start.result, start.from_terminal, show_refusal)) {
    return *status;
  }
  if (DisplaySettings().empty()) {
    if (!start.result.Error()) {
      std::fprintf(stderr,
                   "brevox: no display for the window (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset)\n%s",
                   kUsage);
    }
    return kExitError;
  }
  return RunWindow(argv[0], start.state, start.result);
}
