// A form's file-open dialog (ui/open_dialog.h) in Qt's terms: paths as
// QString, the dialog run through WindowPrompts with a parent widget.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "ui/open_dialog.h"
#include "ui/qt/window_prompts.h"

class QWidget;

namespace brevox::detail {

class OpenDialog {
 public:
  // A dialog of its own.
  OpenDialog(const QString& title, const QString& filter);
  // One of a form's dialogs.
  explicit OpenDialog(FileOpenDialog& dialog) : dialog_(dialog) {}

  // As FileOpenDialog::Execute, asking `prompts` with `parent` as the
  // dialog's parent.
  bool Execute(WindowPrompts& prompts, QWidget* parent);
  QString FileName() const;
  void SetFileName(const QString& name);
  QStringList Files() const;

 private:
  std::unique_ptr<FileOpenDialog> own_;
  FileOpenDialog& dialog_;
};

}  // namespace brevox::detail
