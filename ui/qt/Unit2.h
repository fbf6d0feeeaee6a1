// The help window: a fixed, editable help text and a button that hides the
// window again. Created hidden at start-up and kept until the program ends,
// so edits to the text last as long as the program runs.
#pragma once

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace brevox::detail {

// The help text, line by line.
QStringList HelpLines();

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  void BnClosehelpClick();

  QPlainTextEdit* Memo1;
  QPushButton* BnClosehelp;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace brevox::detail
