// The main window on Qt: the controls of the layout as Qt widgets, their
// events passed on to the flows (ui/main_form.h), and the few things only
// a toolkit can do. Files dropped onto the window arrive as URLs of local
// files.
#pragma once

#include <QStringList>
#include <QWidget>
#include <array>

#include "ui/main_form.h"
#include "ui/qt/busy_batch.h"
#include "ui/qt/memo_log.h"
#include "ui/qt/open_dialog.h"
#include "ui/qt/window_prompts.h"

class QCheckBox;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brevox::detail {

class TForm2;

class TForm1 : public QWidget, public MainForm {
  Q_OBJECT

 public:
  explicit TForm1(WindowPrompts& prompts, QWidget* parent = nullptr);
  ~TForm1() override;

  // The help window that "Help" shows; not owned, may be absent.
  void SetHelpWindow(TForm2* help) { help_ = help; }
  // Shows the window (program start).
  void Show() { show(); }

  using MainForm::FormDropFiles;
  void FormDropFiles(const QStringList& files);

  // Controls, named by kind (Bn buttons, CB/Cb check boxes, Ed edits, GB
  // group boxes) and purpose; their places are in ui/form_layout.h.
  QPlainTextEdit* Memo1;
  QPushButton* BnOpen;
  QPushButton* BnDecode;
  QCheckBox* CBstandardpw;
  QCheckBox* CBdeleteorg;
  QCheckBox* CBdeletebvx;
  QCheckBox* Cbpw;
  QLineEdit* Edpw;
  QPushButton* BnHelp;
  QPushButton* BnExit;
  QGroupBox* GBpw;
  QLabel* Label2;
  QLineEdit* Edit1;
  QPushButton* BnPWOK;
  QPushButton* BnPWcancel;
  QGroupBox* GBpw2;
  QLabel* Label3;
  QLineEdit* Edpw2;
  QPushButton* Bncancel2;
  QPushButton* BnOK2;
  OpenDialog OpenDialog1;
  OpenDialog OpenDialog2;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

  bool Checked(Form1Control box) const override;
  void SetChecked(Form1Control box, bool checked) override;
  void SetVisible(Form1Control control, bool visible) override;
  std::string Text(Form1Control edit) const override;
  void SetText(Form1Control edit, const std::string& text) override;
  void Focus(Form1Control control) override;
  bool Showing() const override;
  void BringToFront() override;
  void CloseWindow() override;
  void ShowHelpWindow() override;

 private:
  void BuildControls();
  void ConnectHandlers();
  QWidget* Control(Form1Control control) const { return controls_[static_cast<std::size_t>(control)]; }
  // The local files a drag carries; none when it carries anything else.
  static std::vector<std::string> DroppedFiles(const QDropEvent& event);

  QtFormPrompts form_prompts_;
  QtBusyBatch qt_busy_;
  std::array<QWidget*, kForm1ControlCount> controls_{};
  std::unique_ptr<QtMemo> memo_;
  TForm2* help_ = nullptr;
};

}  // namespace brevox::detail
