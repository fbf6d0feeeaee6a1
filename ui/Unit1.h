// The main window: "Compress" and "Decompress" with their file-open
// dialogs, the delete options, the password boxes and the log. Its controls
// carry the shared state; every click handler runs its batch right here, on
// the user-interface thread, and the window takes no input until the batch
// ends (BusyBatch). Files dropped onto the window are handled like a
// selection in the matching dialog.
#pragma once

#include <QWidget>
#include <exception>
#include <memory>

#include "ui/busy_batch.h"
#include "ui/open_dialog.h"
#include "ui/shared_state.h"
#include "ui/startup_run.h"
#include "ui/window_prompts.h"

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

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(WindowPrompts& prompts, QWidget* parent = nullptr);
  ~TForm1() override;

  // The help window that "Help" shows; not owned, may be absent.
  void SetHelpWindow(TForm2* help) { help_ = help; }

  // The shared state, bound to the controls.
  SharedState& State();
  // Marks the batches the handlers run.
  BusyBatch& Busy() { return busy_; }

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
  // Files dropped onto the window, in the order dropped. Those whose path
  // ends in ".bvx" go through the loop of BnDecodeClick after its dialog,
  // the others through the steps of BnOpenClick after its dialog (the
  // retype box included): each kind becomes its dialog's selection. With
  // both kinds the files are handled one by one in the order dropped, in one
  // batch. Nothing happens while a batch runs.
  void FormDropFiles(const QStringList& files);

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

 protected:
  // Closing the window while a batch runs waits for the batch to end.
  void closeEvent(QCloseEvent* event) override;
  // Local files from one folder are taken, unless a batch runs.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class FormState;

  void BuildControls();
  void ConnectHandlers();
  // Runs a handler; an error leaving it goes to the message box and the
  // program goes on. A close asked for during a batch happens afterwards.
  template <typename Handler>
  void Guarded(Handler handler);
  void ShowError(const std::exception& error);
  // The password request of the shared state.
  void RequestPassword();
  void CompressSelection();
  // "Compress" asks for the password again before compressing.
  bool RetypeNeeded() const;
  // Starts a compression's log; true when it waits for the retyped password.
  bool StartCompressing();
  // The files a drag carries, when the window takes them.
  QStringList AcceptableDrop(const QDropEvent& event) const;

  WindowPrompts& prompts_;
  BusyBatch busy_;
  bool close_after_batch_ = false;
  bool drop_pending_ = false;
  std::unique_ptr<FormState> state_;
  TForm2* help_ = nullptr;
};

}  // namespace brevox::detail
