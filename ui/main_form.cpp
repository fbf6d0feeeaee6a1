#include "ui/main_form.h"

#include <stdexcept>

#include "container/bvx_names.h"
#include "container/file_operations.h"
#include "container/platform/file_info.h"
#include "container/platform/paths.h"
#include "ui/error_text.h"

namespace brevox::detail {
namespace {

// A dropped file that goes the way of "Decompress".
bool IsDroppedBvx(const std::string& file) { return HasCompressedSuffix(file); }

}  // namespace

// The shared state read from and written to the controls.
class MainForm::FormState : public SharedState {
 public:
  FormState(MainForm& form, MemoControl& memo) : form_(form), log_(memo, {"", ""}, form.busy_) {}

  // The edit holds text; a key file's code-page bytes are shown as the text
  // they stand for, which gives the same bytes back as the key.
  std::string Password() const override { return form_.Text(Form1Control::kEdpw); }
  void SetPassword(const std::string& password) override {
    form_.SetText(Form1Control::kEdpw, Text().ToText(password));
  }
  bool DeleteOriginal() const override { return form_.Checked(Form1Control::kCBdeleteorg); }
  void SetDeleteOriginal(bool on) override { form_.SetChecked(Form1Control::kCBdeleteorg, on); }
  bool DeleteCompressed() const override { return form_.Checked(Form1Control::kCBdeletebvx); }
  void SetDeleteCompressed(bool on) override { form_.SetChecked(Form1Control::kCBdeletebvx, on); }
  MemoLogView& Log() override { return log_; }
  void RequestPassword() override { form_.RequestPassword(); }
  void Beep() override { form_.prompts_.Beep(); }
  void BringToFront() override { form_.BringToFront(); }
  void SetDecompressDialogFileName(const std::string& path) override { form_.dialog2_.SetFileName(path); }

 private:
  MainForm& form_;
  MemoLogView log_;
};

MainForm::MainForm(FormPrompts& prompts, BusyBatch& busy) : prompts_(prompts), busy_(busy) {}

MainForm::~MainForm() = default;

void MainForm::BindControls(MemoControl& memo) { state_ = std::make_unique<FormState>(*this, memo); }

SharedState& MainForm::State() { return *state_; }

void MainForm::ShowError(const std::exception& error) { prompts_.ShowError(ErrorMessageText(error.what())); }

void MainForm::CloseIfAsked() {
  if (close_after_batch_ && !busy_.Running()) {
    close_after_batch_ = false;
    CloseWindow();
  }
}

void MainForm::Create(StartupState& start, const StartupResult& result) {
  Guarded([&] { FormCreate(start, result); });
}

void MainForm::FormCreate(StartupState& start, const StartupResult& result) {
  // LoadStandardKey ran before the window existed.
  state_->SetPassword(start.Password());
  if (result.key_file_error) throw std::runtime_error(*result.key_file_error);
  state_->SetStandardKeyLoaded(start.StandardKeyLoaded());
  state_->SetScrambleFlag(start.StandardKeyLoaded() ? 1 : 0);
  if (state_->StandardKeyLoaded()) {
    SetVisible(Form1Control::kCBstandardpw, true);
    SetChecked(Form1Control::kCBstandardpw, true);
  } else {
    SetVisible(Form1Control::kCBstandardpw, false);
    SetChecked(Form1Control::kCBstandardpw, false);
  }
  state_->SetTargetDirectory({});
  if (!result.command_line_ran) return;

  // Command-line mode ran, and failed, before the window existed: what it
  // had set stays.
  state_->Log().SetLines(start.Log().Lines());
  if (start.Log().Visible()) state_->Log().Show();
  state_->SetTargetDirectory(start.TargetDirectory());
  state_->SetDeleteOriginal(start.DeleteOriginal());
  state_->SetDeleteCompressed(start.DeleteCompressed());
  state_->SetScrambleFlag(start.ScrambleFlag());
  if (start.DecompressDialogFileName()) state_->SetDecompressDialogFileName(*start.DecompressDialogFileName());
  if (start.PasswordRequested()) SetVisible(Form1Control::kGBpw2, true);
  if (result.command_line_error) throw std::runtime_error(*result.command_line_error);
}

void MainForm::RequestPassword() {
  SetVisible(Form1Control::kGBpw2, true);
  busy_.ProcessPendingEvents();
  // Like the focus of an invisible control, this fails before the window is
  // first shown.
  if (!Showing()) throw PasswordRequestError();
  Focus(Form1Control::kEdpw2);
}

void MainForm::CompressSelection() {
  BusyBatch::Scope batch(busy_);
  for (const std::string& file : dialog1_.Files()) CompressFile(file, *state_);
}

bool MainForm::RetypeNeeded() const {
  return state_->PasswordGiven() && !Checked(Form1Control::kCBstandardpw) && Checked(Form1Control::kCbpw);
}

bool MainForm::StartCompressing() {
  LogView& log = state_->Log();
  log.Clear();
  log.Append("Compressing... ");
  if (!RetypeNeeded()) return false;
  // "OK" in the box for the retyped password compresses the selection.
  SetVisible(Form1Control::kGBpw, true);
  Focus(Form1Control::kEdit1);
  return true;
}

void MainForm::BnOpenClick() {
  state_->Log().Hide();
  if (!dialog1_.Execute(prompts_)) return;
  if (!StartCompressing()) CompressSelection();
}

void MainForm::BnPWOKClick() {
  if (Text(Form1Control::kEdit1) != Text(Form1Control::kEdpw)) {
    prompts_.Beep();
    return;
  }
  SetVisible(Form1Control::kGBpw, false);
  state_->SetScrambleFlag(1);
  CompressSelection();
}

void MainForm::BnPWcancelClick() { SetVisible(Form1Control::kGBpw, false); }

void MainForm::BnDecodeClick() {
  LogView& log = state_->Log();
  log.Hide();
  log.Clear();
  if (!dialog2_.Execute(prompts_)) return;
  BusyBatch::Scope batch(busy_);
  for (const std::string& file : dialog2_.Files()) {
    if (IsDialogCompressedPath(file)) DecompressFile(file, *state_);
  }
}

void MainForm::BnOK2Click() {
  LogView& log = state_->Log();
  log.Clear();
  log.Append("Decompressing... ");
  SetVisible(Form1Control::kGBpw2, false);
  BusyBatch::Scope batch(busy_);
  for (const std::string& file : dialog2_.Files()) DecompressFile(file, *state_);
}

void MainForm::Bncancel2Click() { SetVisible(Form1Control::kGBpw2, false); }

void MainForm::Edpw2Change() { SetText(Form1Control::kEdpw, Text(Form1Control::kEdpw2)); }

void MainForm::CBpwClick() {
  if (Checked(Form1Control::kCbpw)) {
    SetVisible(Form1Control::kEdpw, true);
    SetChecked(Form1Control::kCBstandardpw, false);
    Focus(Form1Control::kEdpw);
  } else {
    SetVisible(Form1Control::kEdpw, false);
  }
}

void MainForm::CBstandardpwClick() {
  if (!Checked(Form1Control::kCBstandardpw)) return;
  SetChecked(Form1Control::kCbpw, false);
  SetVisible(Form1Control::kEdpw, false);
  state_->SetScrambleFlag(1);
}

void MainForm::BnHelpClick() { ShowHelpWindow(); }

void MainForm::BnExitClick() { CloseWindow(); }

void MainForm::FormDropFiles(const std::vector<std::string>& files) {
  if (files.empty() || busy_.Running()) return;
  std::vector<std::string> to_compress;
  std::vector<std::string> to_decompress;
  for (const std::string& file : files) (IsDroppedBvx(file) ? to_decompress : to_compress).push_back(file);
  // Decompression last: the current directory, where recreated files go,
  // is then the folder of the compressed files.
  if (!to_compress.empty()) dialog1_.Select(to_compress);
  if (!to_decompress.empty()) dialog2_.Select(to_decompress);

  // The files to compress may wait for the retyped password; the compressed
  // files go on now.
  const bool compression_waits = !to_compress.empty() && StartCompressing();
  if (to_decompress.empty() && compression_waits) return;

  BusyBatch::Scope batch(busy_);
  for (const std::string& file : files) {
    if (IsDroppedBvx(file)) {
      DecompressFile(file, *state_);
    } else if (!compression_waits) {
      CompressFile(file, *state_);
    }
  }
}

void MainForm::Click(Form1Control control) {
  Guarded([this, control] {
    switch (control) {
      case Form1Control::kBnOpen: BnOpenClick(); break;
      case Form1Control::kBnDecode: BnDecodeClick(); break;
      case Form1Control::kBnHelp: BnHelpClick(); break;
      case Form1Control::kBnExit: BnExitClick(); break;
      case Form1Control::kBnPWOK: BnPWOKClick(); break;
      case Form1Control::kBnPWcancel: BnPWcancelClick(); break;
      case Form1Control::kBnOK2: BnOK2Click(); break;
      case Form1Control::kBncancel2: Bncancel2Click(); break;
      case Form1Control::kCbpw: CBpwClick(); break;
      case Form1Control::kCBstandardpw: CBstandardpwClick(); break;
      default: break;
    }
  });
}

void MainForm::Change(Form1Control control) {
  if (control == Form1Control::kEdpw2) Guarded([this] { Edpw2Change(); });
}

bool MainForm::DropsWelcome() const { return !busy_.Running() && !drop_pending_; }

bool MainForm::TakesDrop(const std::vector<std::string>& files) const {
  if (!DropsWelcome() || files.empty()) return false;
  // Like a selection in a file-open dialog: existing files of one folder.
  const std::string folder = DirectoryPrefix(files.front());
  for (const std::string& file : files) {
    const std::optional<FileInfo> info = FindTarget(file);
    if (!info || info->IsDirectory() || DirectoryPrefix(file) != folder) return false;
  }
  return true;
}

void MainForm::TakeDrop(std::vector<std::string> files) {
  dropped_ = std::move(files);
  drop_pending_ = true;
}

void MainForm::HandleDrop() {
  drop_pending_ = false;
  const std::vector<std::string> files = std::move(dropped_);
  dropped_.clear();
  Guarded([this, &files] { FormDropFiles(files); });
}

#if BREVOX_TEST_HOOKS
void MainForm::OpenScreenshotState(const std::string& state) {
  LogView& log = state_->Log();
  if (state == "retype") {
    SetChecked(Form1Control::kCbpw, true);
    state_->SetPassword("secret");
    log.Show();
    log.Clear();
    log.Append("Compressing... ");
    SetVisible(Form1Control::kGBpw, true);
    SetText(Form1Control::kEdit1, "secr");
    Focus(Form1Control::kEdit1);
  } else if (state == "password") {
    state_->RequestPassword();
    SetText(Form1Control::kEdpw2, "sesame");
  } else if (state == "log") {
    log.Clear();
    for (const char* line : {"Compressing... ", "report.txt.bvx -> 41%", "Original file deleted!",
                             "notes.txt.bvx -> 38%", "Original file deleted!"}) {
      log.Append(line);
    }
    log.Show();
  } else if (state == "help") {
    BnHelpClick();
  }
}
#endif

bool MainForm::FormCloseQuery() {
  if (!busy_.Running()) return true;
  // The batch ends first, so no file is left half-written.
  close_after_batch_ = true;
  return false;
}

}  // namespace brevox::detail
