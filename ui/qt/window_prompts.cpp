#include "ui/qt/window_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "ui/form_layout.h"
#include "ui/qt/qt_text_conversion.h"

namespace brevox::detail {

QStringList QtNameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

std::unique_ptr<QFileDialog> MakeOpenFileDialog(QWidget* parent, const OpenDialogRequest& request) {
  auto dialog = std::make_unique<QFileDialog>(parent, request.title, request.directory);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setNameFilters(QtNameFilters(request.filter));
  if (!request.file_name.isEmpty()) dialog->selectFile(request.file_name);
  return dialog;
}

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& text) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QString::fromLatin1(kProgramTitle), text,
                                           QMessageBox::Ok, parent);
  box->setDefaultButton(QMessageBox::Ok);
  return box;
}

std::optional<QStringList> QtWindowPrompts::ChooseFiles(QWidget* parent, const OpenDialogRequest& request) {
  const auto dialog = MakeOpenFileDialog(parent, request);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return dialog->selectedFiles();
}

void QtWindowPrompts::ShowError(QWidget* parent, const QString& text) { MakeErrorBox(parent, text)->exec(); }

void QtWindowPrompts::Beep() { QApplication::beep(); }

std::optional<std::vector<std::string>> QtFormPrompts::ChooseFiles(const FileOpenRequest& request) {
  const std::optional<QStringList> chosen =
      prompts_.ChooseFiles(parent_, {Utf8ToText(request.title), Utf8ToText(request.filter),
                                     BytesToPath(request.directory), BytesToPath(request.file_name)});
  if (!chosen) return std::nullopt;
  std::vector<std::string> files;
  for (const QString& file : *chosen) files.push_back(PathToBytes(file));
  return files;
}

void QtFormPrompts::ShowError(const std::string& text) { prompts_.ShowError(parent_, Utf8ToText(text)); }

void QtFormPrompts::Beep() { prompts_.Beep(); }

}  // namespace brevox::detail
