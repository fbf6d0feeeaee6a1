// A real main window and help window, driven with no person present: the
// file-open dialogs and message boxes are answered by ScriptedPrompts.
#pragma once

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/qt/Unit1.h"
#include "ui/qt/Unit2.h"
#include "ui/qt/qt_text_conversion.h"
#include "ui/qt/window_prompts.h"
#include "ui/startup_run.h"

namespace brevox::detail::test {

inline const QStringList kCancel;

// Answers each file-open dialog with the next scripted choice and records
// what the window asked.
class ScriptedPrompts : public WindowPrompts {
 public:
  std::optional<QStringList> ChooseFiles(QWidget* /*parent*/, const OpenDialogRequest& request) override {
    requests.push_back(request);
    if (while_open) while_open();
    if (choices.empty()) {
      unexpected_dialogs++;
      return std::nullopt;
    }
    const QStringList choice = choices.front();
    choices.pop_front();
    if (choice.isEmpty()) return std::nullopt;
    return choice;
  }
  void ShowError(QWidget* /*parent*/, const QString& text) override { errors << text; }
  void Beep() override { ++beeps; }

  // One entry per dialog to come; kCancel cancels it.
  std::deque<QStringList> choices;
  // Runs while each dialog is open: what it posts or starts waits for the
  // next time the program processes events.
  std::function<void()> while_open;
  std::vector<OpenDialogRequest> requests;
  QStringList errors;
  int beeps = 0;
  int unexpected_dialogs = 0;
};

inline QStringList ToQStringList(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  return list;
}

// A folder of small files; the process's current directory is put back
// when it goes, as the dialogs change it.
class Folder {
 public:
  Folder() : saved_(QDir::currentPath()) {}
  ~Folder() { QDir::setCurrent(saved_); }

  QString Path(const QString& name) const { return dir_.filePath(name); }
  // The folder itself, ending in '/'.
  QString Dir() const { return dir_.path() + QLatin1Char('/'); }
  QString Write(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write test file");
    return Path(name);
  }
  QByteArray Read(const QString& name) const {
    QFile file(Path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  bool Exists(const QString& name) const { return QFileInfo::exists(Path(name)); }
  // Flags byte of a compressed file (after the "Br" mark).
  int FlagsByte(const QString& name) const {
    const QByteArray bytes = Read(name);
    return bytes.size() > 2 ? static_cast<unsigned char>(bytes[2]) : -1;
  }
  // The ratio line's number: packed bytes per 100 original bytes, for a
  // one-block compressed file (header, check value, one block record, the
  // content check record).
  int OneBlockRatio(const QString& bvx, const QString& name, qsizetype original_size) const {
    const qsizetype header = 2 + 1 + 4 + 4 + 1 + name.toUtf8().size();
    // The check value, the one record's lengths and the content check record.
    const qsizetype packed = Read(bvx).size() - header - 4 - 4 - 16;
    return static_cast<int>(packed * 100 / original_size);
  }

 private:
  QTemporaryDir dir_;
  QString saved_;
};

// Some text that compresses, in under one block.
inline QByteArray SampleText(const char* seed) {
  QByteArray text;
  for (int i = 0; i < 20; ++i) text += QByteArray(seed) + " line " + QByteArray::number(i) + " of the sample\n";
  return text;
}

// Types text key by key, characters beyond ASCII included.
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Object names of the controls that Tab visits, in order, from the first.
inline QStringList TabChain(QWidget* window) {
  QStringList names;
  for (QWidget* widget = window->nextInFocusChain(); widget != window; widget = widget->nextInFocusChain()) {
    if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->window() == window) names << widget->objectName();
  }
  return names;
}

class WindowRig {
 public:
  enum class Start { kPlain, kLater };
  // kPlain: start-up as without arguments and without a standard key.
  // kLater: the test calls StartUp.
  explicit WindowRig(Start start_up = Start::kPlain) {
    form.SetHelpWindow(&help);
    if (start_up == Start::kPlain) form.Create(start, StartupResult{});
  }

  // Start-up as the program runs it, with `program` as the program's path.
  StartupResult StartUp(const QString& program, const QStringList& arguments) {
    std::vector<std::string> args;
    for (const QString& argument : arguments) args.push_back(PathToBytes(argument));
    const StartupResult result = RunStartup(start, PathToBytes(program), args);
    form.Create(start, result);
    return result;
  }

  // Shows the main window as the program does after start-up.
  void Show() {
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) qFatal("window not exposed");
  }

  SharedState& State() { return form.State(); }
  QStringList Log() { return ToQStringList(form.State().Log().Lines()); }
  static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  ScriptedPrompts prompts;
  StartupState start;
  TForm1 form{prompts};
  TForm2 help;
};

// Compresses `path` without the window, deleting it; scrambled with
// `password` unless that is empty.
void CompressForTest(const QString& path, const std::string& password = "");

}  // namespace brevox::detail::test
