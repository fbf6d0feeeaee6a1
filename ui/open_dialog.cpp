#include "ui/open_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

#include "ui/qt_text_conversion.h"

namespace brevox::detail {

bool OpenDialog::Execute(WindowPrompts& prompts, QWidget* parent) {
  // Opens where the remembered file is, or else in the current directory.
  const bool has_folder = file_name_.contains(QLatin1Char('/'));
  const QString directory = has_folder ? QFileInfo(file_name_).absolutePath() : QDir::currentPath();

  files_.clear();
  std::optional<QStringList> chosen = prompts.ChooseFiles(parent, {title_, filter_, directory, file_name_});
  if (!chosen || chosen->isEmpty()) return false;
  Select(*std::move(chosen));
  return true;
}

void OpenDialog::Select(QStringList files) {
  files_ = std::move(files);
  file_name_ = files_.front();
  const QString folder = QFileInfo(file_name_).absolutePath();
  if (!QDir::setCurrent(folder)) {
    // Recreated files would land in the wrong folder.
    throw std::runtime_error("Cannot change to the folder " + PathToBytes(folder));
  }
}

}  // namespace brevox::detail
