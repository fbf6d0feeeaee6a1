#include "ui/qt/open_dialog.h"

#include "ui/qt/qt_text_conversion.h"

namespace brevox::detail {

OpenDialog::OpenDialog(const QString& title, const QString& filter)
    : own_(std::make_unique<FileOpenDialog>(title.toStdString(), filter.toStdString())), dialog_(*own_) {}

bool OpenDialog::Execute(WindowPrompts& prompts, QWidget* parent) {
  QtFormPrompts form_prompts(prompts, parent);
  return dialog_.Execute(form_prompts);
}

QString OpenDialog::FileName() const { return BytesToPath(dialog_.FileName()); }

void OpenDialog::SetFileName(const QString& name) { dialog_.SetFileName(PathToBytes(name)); }

QStringList OpenDialog::Files() const {
  QStringList files;
  for (const std::string& file : dialog_.Files()) files << BytesToPath(file);
  return files;
}

}  // namespace brevox::detail
