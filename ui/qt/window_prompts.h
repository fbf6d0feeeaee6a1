// The prompts (ui/form_prompts.h) in Qt's terms: a parent widget for each
// dialog, Qt's text types. The window reaches them only through
// WindowPrompts, so tests can answer in place of a person; QtWindowPrompts
// is the real thing, and QtFormPrompts hands the flows' requests on.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QFileDialog;
class QMessageBox;
class QWidget;

#include "ui/form_prompts.h"

namespace brevox::detail {

struct OpenDialogRequest {
  QString title;
  QString filter;     // "description|pattern;pattern|description|pattern..."
  QString directory;  // where the dialog opens
  QString file_name;  // filled in when it opens; may be empty
};

class WindowPrompts {
 public:
  virtual ~WindowPrompts() = default;
  // A file-open dialog for one or more existing files, in the order chosen;
  // nothing when the person cancels.
  virtual std::optional<QStringList> ChooseFiles(QWidget* parent, const OpenDialogRequest& request) = 0;
  // The message box for an error: the text, an error icon, OK, the program's
  // title as caption. Returns when the person has closed it.
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
  // The system beep.
  virtual void Beep() = 0;
};

class QtWindowPrompts : public WindowPrompts {
 public:
  std::optional<QStringList> ChooseFiles(QWidget* parent, const OpenDialogRequest& request) override;
  void ShowError(QWidget* parent, const QString& text) override;
  void Beep() override;
};

// The flows' prompts, asked of `prompts` with `parent` as the dialogs'
// parent.
class QtFormPrompts : public FormPrompts {
 public:
  QtFormPrompts(WindowPrompts& prompts, QWidget* parent) : prompts_(prompts), parent_(parent) {}

  std::optional<std::vector<std::string>> ChooseFiles(const FileOpenRequest& request) override;
  void ShowError(const std::string& text) override;
  void Beep() override;

 private:
  WindowPrompts& prompts_;
  QWidget* parent_;
};

// "all files|*.*" -> {"all files (*)"}: a "description|patterns" filter as
// Qt name filters. "*.*" means every file, names without a dot included.
QStringList QtNameFilters(const QString& filter);

// The dialogs QtWindowPrompts runs, set up but not yet shown.
std::unique_ptr<QFileDialog> MakeOpenFileDialog(QWidget* parent, const OpenDialogRequest& request);
std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& text);

}  // namespace brevox::detail
