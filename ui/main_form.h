// The main window's behaviour, written once for every toolkit: what each
// handler does and in which order, the log lines and prompts, the batches,
// the shared state bound to the controls, what start-up hands over, and
// files dropped onto the window. Every click handler runs its batch right
// here, on the user-interface thread, and the window takes no input until
// the batch ends (BusyBatch).
//
// A toolkit's TForm1 derives from MainForm: it creates the controls from the
// layout (ui/form_layout.h), passes their events on (Click, Change, the
// drop and close calls) and carries out the few things below that only a
// toolkit can do. It decides nothing itself.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/busy_batch.h"
#include "ui/form_layout.h"
#include "ui/form_prompts.h"
#include "ui/memo_log.h"
#include "ui/open_dialog.h"
#include "ui/shared_state.h"
#include "ui/startup_run.h"

namespace brevox::detail {

class MainForm {
 public:
  virtual ~MainForm();

  MainForm(const MainForm&) = delete;
  MainForm& operator=(const MainForm&) = delete;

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
  void FormDropFiles(const std::vector<std::string>& files);

  // Events as a toolkit passes them on, each run as a handler (Guarded).
  // A button was pressed, or a check box changed its state (from a click or
  // from code: never when set to the state it has).
  void Click(Form1Control control);
  // The text of an edit changed.
  void Change(Form1Control control);
  // Files are dragged over the window or dropped onto it. While a batch
  // runs or an earlier drop waits the window takes nothing; otherwise it
  // takes existing files of one folder (absolute paths).
  bool DropsWelcome() const;
  bool TakesDrop(const std::vector<std::string>& files) const;
  // Takes them (TakesDrop said yes); the toolkit then calls HandleDrop once
  // the drop has ended, so that the program they were dragged from is not
  // kept waiting for the batch.
  void TakeDrop(std::vector<std::string> files);
  void HandleDrop();
  // The window is asked to close: false while a batch runs, which closes it
  // once the batch has ended, so no file is left half-written.
  bool FormCloseQuery();

#if BREVOX_TEST_HOOKS
  // For the screenshot scripts only: opens one of the window's states
  // ("retype", "password", "log", "help") once the window is shown.
  void OpenScreenshotState(const std::string& state);
#endif

  // Runs a handler; an error leaving it goes to the message box and the
  // program goes on. A close asked for during a batch happens afterwards.
  template <typename Handler>
  void Guarded(Handler handler) {
    try {
      handler();
    } catch (const std::exception& e) {
      ShowError(e);
    }
    CloseIfAsked();
  }

 protected:
  MainForm(FormPrompts& prompts, BusyBatch& busy);

  // Called by the toolkit's constructor once the controls exist: the log
  // takes over the memo, with two empty lines.
  void BindControls(MemoControl& memo);

  FileOpenDialog& CompressDialog() { return dialog1_; }
  FileOpenDialog& DecompressDialog() { return dialog2_; }

  // What only the toolkit can do.
  virtual bool Checked(Form1Control box) const = 0;
  // Runs Click(box) exactly when the state changes.
  virtual void SetChecked(Form1Control box, bool checked) = 0;
  virtual void SetVisible(Form1Control control, bool visible) = 0;
  // An edit's text, as UTF-8.
  virtual std::string Text(Form1Control edit) const = 0;
  virtual void SetText(Form1Control edit, const std::string& text) = 0;
  virtual void Focus(Form1Control control) = 0;
  // The window is on the screen (it has been shown and not closed).
  virtual bool Showing() const = 0;
  virtual void BringToFront() = 0;
  virtual void CloseWindow() = 0;
  virtual void ShowHelpWindow() = 0;

 private:
  class FormState;

  void ShowError(const std::exception& error);
  void CloseIfAsked();
  // The password request of the shared state.
  void RequestPassword();
  void CompressSelection();
  // "Compress" asks for the password again before compressing.
  bool RetypeNeeded() const;
  // Starts a compression's log; true when it waits for the retyped password.
  bool StartCompressing();

  FormPrompts& prompts_;
  BusyBatch& busy_;
  FileOpenDialog dialog1_{kOpenDialog1.title, kOpenDialog1.filter};
  FileOpenDialog dialog2_{kOpenDialog2.title, kOpenDialog2.filter};
  std::unique_ptr<FormState> state_;
  bool close_after_batch_ = false;
  bool drop_pending_ = false;
  std::vector<std::string> dropped_;
};

// Program start once start-up has run (before any window): the main
// window's creation handler on what start-up left, then the help window,
// created hidden, and the main window shown. The toolkit's message loop
// runs next.
template <typename Form1, typename Form2>
void StartWindows(Form1& form1, std::optional<Form2>& form2, StartupState& state, const StartupResult& result) {
  form1.Create(state, result);
  form2.emplace();
  form1.SetHelpWindow(&*form2);
  form1.Show();
}

}  // namespace brevox::detail
