// A file-open dialog the way the main window uses one: a title and a filter, the
// file name filled in when it opens, and the files of the last confirmed
// selection, kept until the dialog is run again.
#pragma once

#include <QString>
#include <QStringList>

#include "ui/window_prompts.h"

class QWidget;

namespace brevox::detail {

class OpenDialog {
 public:
  OpenDialog(QString title, QString filter) : title_(std::move(title)), filter_(std::move(filter)) {}

  // Asks for one or more existing files. When the person confirms, Files()
  // holds them in the dialog's order, FileName() the first of them, and the
  // process's current directory is their folder (recreated files are placed
  // relative to it). When cancelled: no files, FileName() unchanged.
  bool Execute(WindowPrompts& prompts, QWidget* parent);
  // Takes `files` (not empty) as if the person had confirmed them.
  void Select(QStringList files);

  const QString& Title() const { return title_; }
  const QString& Filter() const { return filter_; }
  const QString& FileName() const { return file_name_; }
  void SetFileName(const QString& name) { file_name_ = name; }
  const QStringList& Files() const { return files_; }

 private:
  QString title_;
  QString filter_;
  QString file_name_;
  QStringList files_;
};

}  // namespace brevox::detail
