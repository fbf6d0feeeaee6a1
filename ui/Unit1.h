// The main window: "Compress" and "Decompress" with their file-open
// dialogs, the delete options, the password boxes and the log. Its controls
// carry the shared state; every click handler runs its batch right here, on
// the user-interface thread.
#pragma once

#include <QWidget>
#include <exception>
#include <memory>

#include "ui/open_dialog.h"
#include "ui/shared_state.h"
#include "ui/startup_run.h"
#include "ui/window_prompts.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brevox {

class TForm2;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(WindowPrompts& prompts, QWidget* parent = nullptr);
  ~TForm1() override;

  // The help window that "Help" shows; not owned, may be absent.
  void SetHelpWindow(TForm2* help) { help_ = help; }

  // The shared state, bound to the controls.
  SharedState& State();

  // The creation handler. Start-up has already run on `start` before any
  // window existed; the window takes over what it left: the standard key
  // (with "Standard encryption" shown and checked, or hidden and unchecked)
  // and, when command-line mode ran and failed, its log, target directory,
  // delete options, scramble flag, the decompression dialog's file name and
  // the "Password required" box, and finally its error.
  void FormCreate(StartupState& start, const StartupResult& result);
  // Runs FormCreate; an error leaving it is shown in the message box.
  void Create(StartupState& start, const StartupResult& result);

  // Event handlers.
  void BnOpenClick();
  void BnPWOKClick();
  void BnPWcancelClick();
  void BnDecodeClick();
  void BnOK2Click();
  void Bncancel2Click();
  void Edpw2Change();
  void CBpwClick();
  void CBstandardpwClick();
  void BnHelpClick();
  void BnExitClick();

  // Controls, named by kind (Bn buttons, CB/Cb check boxes, Ed edits, GB
  // group boxes) and purpose; their positions are in BuildControls.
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

 private:
  class FormState;

  void BuildControls();
  void ConnectHandlers();
  // Runs a handler; an error leaving it goes to the message box and the
  // program goes on.
  template <typename Handler>
  void Guarded(Handler handler);
  void ShowError(const std::exception& error);
  // The password request of the shared state.
  void RequestPassword();
  void CompressSelection();

  WindowPrompts& prompts_;
  std::unique_ptr<FormState> state_;
  TForm2* help_ = nullptr;
};

}  // namespace brevox
