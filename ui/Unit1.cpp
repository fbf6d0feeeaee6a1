#include "ui/Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <limits>
#include <stdexcept>

#include "container/bvx_names.h"
#include "container/file_operations.h"
#include "ui/Unit2.h"
#include "ui/error_text.h"
#include "ui/memo_log.h"
#include "ui/push_button.h"
#include "ui/qt_text_conversion.h"
#include "ui/window_fonts.h"
#include "ui/window_frame.h"

namespace brevox::detail {
namespace {

template <typename Widget>
Widget* Named(Widget* widget, const char* name, const QRect& geometry) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(geometry);
  return widget;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const QRect& geometry) {
  return Named(new PushButton(QString::fromLatin1(caption), parent), name, geometry);
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const char* caption, const QRect& geometry, bool checked) {
  auto* box = Named(new QCheckBox(QString::fromLatin1(caption), parent), name, geometry);
  box->setChecked(checked);
  return box;
}

// A one-line edit showing "*" for each character, without a length limit.
// It takes any character; compressing refuses a password with a character
// the code page has no byte for.
QLineEdit* MakePasswordEdit(QWidget* parent, const char* name, const QRect& geometry, const QFont& font) {
  auto* edit = Named(new QLineEdit(parent), name, geometry);
  edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(std::numeric_limits<int>::max());
  edit->setFont(font);
  return edit;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, const QPoint& position) {
  auto* label = new QLabel(QString::fromLatin1(caption), parent);
  label->setObjectName(QLatin1String(name));
  label->move(position);
  label->adjustSize();
  return label;
}

// A group box acting as a small dialog over the controls below it. Its
// caption is set into the top line of its frame, at the left (the caption's
// own spaces keep the line off the text).
class DialogBox : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // An etched line: dark, with a light line one pixel below and right.
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -2, -2);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    const QRect caption(8, 0, metrics.horizontalAdvance(title()), metrics.height());
    painter.fillRect(caption, palette().window());
    style()->drawItemText(&painter, caption, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), title(),
                          QPalette::WindowText);
  }
};

QGroupBox* MakeBox(QWidget* parent, const char* name, const char* caption, const QRect& geometry) {
  auto* box = Named(new DialogBox(QString::fromLatin1(caption), parent), name, geometry);
  box->setAutoFillBackground(true);
  box->hide();
  return box;
}

// A dropped file that goes the way of "Decompress".
bool IsDroppedBvx(const QString& file) { return HasCompressedSuffix(PathToBytes(file)); }

}  // namespace

// The shared state read from and written to the controls.
class TForm1::FormState : public SharedState {
 public:
  explicit FormState(TForm1& form) : form_(form), log_(form.Memo1, {"", ""}, form.busy_) {}

  // The edit holds text; a key file's code-page bytes are shown as the text
  // they stand for, which gives the same bytes back as the key.
  std::string Password() const override { return form_.Edpw->text().toStdString(); }
  void SetPassword(const std::string& password) override { form_.Edpw->setText(Utf8ToText(Text().ToText(password))); }
  bool DeleteOriginal() const override { return form_.CBdeleteorg->isChecked(); }
  void SetDeleteOriginal(bool on) override { form_.CBdeleteorg->setChecked(on); }
  bool DeleteCompressed() const override { return form_.CBdeletebvx->isChecked(); }
  void SetDeleteCompressed(bool on) override { form_.CBdeletebvx->setChecked(on); }
  MemoLogView& Log() override { return log_; }
  void RequestPassword() override { form_.RequestPassword(); }
  void Beep() override { form_.prompts_.Beep(); }
  void BringToFront() override {
    form_.raise();
    form_.activateWindow();
  }
  void SetDecompressDialogFileName(const std::string& path) override {
    form_.OpenDialog2.SetFileName(BytesToPath(path));
  }

 private:
  TForm1& form_;
  MemoLogView log_;
};

TForm1::TForm1(WindowPrompts& prompts, QWidget* parent)
    : QWidget(parent),
      OpenDialog1(QStringLiteral("Select file for compressing"), QStringLiteral("all files|*.*")),
      OpenDialog2(QStringLiteral("Decompress"), QStringLiteral("bvx files|*.bvx")),
      prompts_(prompts) {
  BuildControls();
  state_ = std::make_unique<FormState>(*this);
  ConnectHandlers();
}

TForm1::~TForm1() = default;

SharedState& TForm1::State() { return *state_; }

void TForm1::BuildControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kProgramTitle));
  setWindowIcon(ProgramIcon());
  setFont(DefaultFormFont());
  setAcceptDrops(true);
  move(316, 121);
  resize(kMainWindowClientSize);

  Memo1 = Named(new QPlainTextEdit(this), "Memo1", {8, 16, 336, 57});
  Memo1->setReadOnly(true);
  Memo1->setFocusPolicy(Qt::StrongFocus);
  Memo1->setTabChangesFocus(true);
  Memo1->setUndoRedoEnabled(false);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->hide();

  BnOpen = MakeButton(this, "BnOpen", "Compress", {16, 88, 81, 25});
  BnDecode = MakeButton(this, "BnDecode", "Decompress", {120, 88, 73, 25});
  CBstandardpw = MakeCheckBox(this, "CBstandardpw", "Standard encryption", {216, 92, 121, 17}, false);
  CBdeleteorg = MakeCheckBox(this, "CBdeleteorg", "Delete original", {16, 120, 97, 17}, true);
  CBdeletebvx = MakeCheckBox(this, "CBdeletebvx", "Delete bvx-file", {120, 120, 97, 17}, true);
  Cbpw = MakeCheckBox(this, "Cbpw", "Password", {216, 120, 73, 17}, false);
  Edpw = MakePasswordEdit(this, "Edpw", {288, 116, 57, 24}, SystemBoldFont());
  Edpw->hide();
  BnHelp = MakeButton(this, "BnHelp", "Help", {16, 144, 55, 21});
  BnExit = MakeButton(this, "BnExit", "Exit Program", {192, 144, 153, 21});

  GBpw = MakeBox(this, "GBpw", " Password ", {4, 3, 349, 163});
  Label2 = MakeLabel(GBpw, "Label2", "Please retype password", {72, 32});
  Edit1 = MakePasswordEdit(GBpw, "Edit1", {64, 56, 177, 24}, BoldEditFont());
  BnPWOK = MakeButton(GBpw, "BnPWOK", "OK", {168, 104, 75, 25});
  BnPWcancel = MakeButton(GBpw, "BnPWcancel", "Cancel", {64, 104, 75, 25});

  GBpw2 = MakeBox(this, "GBpw2", "Password required", {1, 3, 349, 166});
  Label3 = MakeLabel(GBpw2, "Label3", "Please enter password", {72, 40});
  Edpw2 = MakePasswordEdit(GBpw2, "Edpw2", {72, 64, 161, 24}, BoldEditFont());
  Bncancel2 = MakeButton(GBpw2, "Bncancel2", "Cancel", {72, 96, 75, 25});
  BnOK2 = MakeButton(GBpw2, "BnOK2", "OK", {160, 96, 75, 25});

  QWidget* const tab_order[] = {Memo1,  BnOpen,     BnDecode, CBdeleteorg, CBdeletebvx, BnExit, Edpw,         Edit1,
                                BnPWOK, BnPWcancel, Edpw2,    Bncancel2,   BnOK2,       BnHelp, CBstandardpw, Cbpw};
  for (std::size_t i = 1; i < std::size(tab_order); ++i) setTabOrder(tab_order[i - 1], tab_order[i]);
}

void TForm1::ConnectHandlers() {
  const auto on_click = [this](QPushButton* button, void (TForm1::*handler)()) {
    connect(button, &QPushButton::clicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
  };
  on_click(BnOpen, &TForm1::BnOpenClick);
  on_click(BnDecode, &TForm1::BnDecodeClick);
  on_click(BnHelp, &TForm1::BnHelpClick);
  on_click(BnExit, &TForm1::BnExitClick);
  on_click(BnPWOK, &TForm1::BnPWOKClick);
  on_click(BnPWcancel, &TForm1::BnPWcancelClick);
  on_click(BnOK2, &TForm1::BnOK2Click);
  on_click(Bncancel2, &TForm1::Bncancel2Click);
  // A check box's click handler runs whenever its state changes, from a
  // click or from code, and never when it is set to the state it has.
  connect(Cbpw, &QCheckBox::toggled, this, [this] { Guarded([this] { CBpwClick(); }); });
  connect(CBstandardpw, &QCheckBox::toggled, this, [this] { Guarded([this] { CBstandardpwClick(); }); });
  connect(Edpw2, &QLineEdit::textChanged, this, [this] { Guarded([this] { Edpw2Change(); }); });
}

template <typename Handler>
void TForm1::Guarded(Handler handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowError(e);
  }
  if (close_after_batch_ && !busy_.Running()) {
    close_after_batch_ = false;
    close();
  }
}

void TForm1::ShowError(const std::exception& error) {
  prompts_.ShowError(this, Utf8ToText(ErrorMessageText(error.what())));
}

void TForm1::Create(StartupState& start, const StartupResult& result) {
  Guarded([&] { FormCreate(start, result); });
}

void TForm1::FormCreate(StartupState& start, const StartupResult& result) {
  // LoadStandardKey ran before the window existed.
  state_->SetPassword(start.Password());
  if (result.key_file_error) throw std::runtime_error(*result.key_file_error);
  state_->SetStandardKeyLoaded(start.StandardKeyLoaded());
  state_->SetScrambleFlag(start.StandardKeyLoaded() ? 1 : 0);
  if (state_->StandardKeyLoaded()) {
    CBstandardpw->show();
    CBstandardpw->setChecked(true);
  } else {
    CBstandardpw->hide();
    CBstandardpw->setChecked(false);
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
  if (start.PasswordRequested()) GBpw2->show();
  if (result.command_line_error) throw std::runtime_error(*result.command_line_error);
}

void TForm1::RequestPassword() {
  GBpw2->show();
  busy_.ProcessPendingEvents();
  // Like the focus of an invisible control, this fails before the window is
  // first shown.
  if (!isVisible()) throw PasswordRequestError();
  Edpw2->setFocus();
}

void TForm1::CompressSelection() {
  BusyBatch::Scope batch(busy_);
  for (const QString& file : OpenDialog1.Files()) CompressFile(PathToBytes(file), *state_);
}

bool TForm1::RetypeNeeded() const { return state_->PasswordGiven() && !CBstandardpw->isChecked() && Cbpw->isChecked(); }

bool TForm1::StartCompressing() {
  LogView& log = state_->Log();
  log.Clear();
  log.Append("Compressing... ");
  if (!RetypeNeeded()) return false;
  // "OK" in the box for the retyped password compresses the selection.
  GBpw->show();
  Edit1->setFocus();
  return true;
}

void TForm1::BnOpenClick() {
  state_->Log().Hide();
  if (!OpenDialog1.Execute(prompts_, this)) return;
  if (!StartCompressing()) CompressSelection();
}

void TForm1::BnPWOKClick() {
  if (Edit1->text() != Edpw->text()) {
    prompts_.Beep();
    return;
  }
  GBpw->hide();
  state_->SetScrambleFlag(1);
  CompressSelection();
}

void TForm1::BnPWcancelClick() { GBpw->hide(); }

void TForm1::BnDecodeClick() {
  LogView& log = state_->Log();
  log.Hide();
  log.Clear();
  if (!OpenDialog2.Execute(prompts_, this)) return;
  BusyBatch::Scope batch(busy_);
  for (const QString& file : OpenDialog2.Files()) {
    const std::string path = PathToBytes(file);
    if (IsDialogCompressedPath(path)) DecompressFile(path, *state_);
  }
}

void TForm1::BnOK2Click() {
  LogView& log = state_->Log();
  log.Clear();
  log.Append("Decompressing... ");
  GBpw2->hide();
  BusyBatch::Scope batch(busy_);
  for (const QString& file : OpenDialog2.Files()) DecompressFile(PathToBytes(file), *state_);
}

void TForm1::Bncancel2Click() { GBpw2->hide(); }

void TForm1::Edpw2Change() { Edpw->setText(Edpw2->text()); }

void TForm1::CBpwClick() {
  if (Cbpw->isChecked()) {
    Edpw->show();
    CBstandardpw->setChecked(false);
    Edpw->setFocus();
  } else {
    Edpw->hide();
  }
}

void TForm1::CBstandardpwClick() {
  if (!CBstandardpw->isChecked()) return;
  Cbpw->setChecked(false);
  Edpw->hide();
  state_->SetScrambleFlag(1);
}

void TForm1::BnHelpClick() {
  if (help_ == nullptr) return;
  help_->show();
  help_->raise();
  help_->activateWindow();
}

void TForm1::BnExitClick() { close(); }

void TForm1::FormDropFiles(const QStringList& files) {
  if (files.isEmpty() || busy_.Running()) return;
  QStringList to_compress;
  QStringList to_decompress;
  for (const QString& file : files) (IsDroppedBvx(file) ? to_decompress : to_compress) << file;
  // Decompression last: the current directory, where recreated files go,
  // is then the folder of the compressed files.
  if (!to_compress.isEmpty()) OpenDialog1.Select(to_compress);
  if (!to_decompress.isEmpty()) OpenDialog2.Select(to_decompress);

  // The files to compress may wait for the retyped password; the compressed
  // files go on now.
  const bool compression_waits = !to_compress.isEmpty() && StartCompressing();
  if (to_decompress.isEmpty() && compression_waits) return;

  BusyBatch::Scope batch(busy_);
  for (const QString& file : files) {
    if (IsDroppedBvx(file)) {
      DecompressFile(PathToBytes(file), *state_);
    } else if (!compression_waits) {
      CompressFile(PathToBytes(file), *state_);
    }
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (busy_.Running()) {
    // The batch ends first, so no file is left half-written.
    close_after_batch_ = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

QStringList TForm1::AcceptableDrop(const QDropEvent& event) const {
  if (busy_.Running() || drop_pending_ || !event.mimeData()->hasUrls()) return {};
  QStringList files;
  QString folder;
  for (const QUrl& url : event.mimeData()->urls()) {
    const QFileInfo file(url.toLocalFile());
    // Like a selection in a file-open dialog: existing files of one folder.
    if (!url.isLocalFile() || !file.exists() || file.isDir()) return {};
    if (folder.isNull()) folder = file.absolutePath();
    if (file.absolutePath() != folder) return {};
    files << file.absoluteFilePath();
  }
  return files;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (AcceptableDrop(*event).isEmpty()) {
    event->ignore();
  } else {
    event->acceptProposedAction();
  }
}

// The files were judged when the drag entered; a move only learns whether
// a batch has started since.
void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (busy_.Running() || drop_pending_) {
    event->ignore();
  } else {
    event->acceptProposedAction();
  }
}

void TForm1::dropEvent(QDropEvent* event) {
  const QStringList files = AcceptableDrop(*event);
  if (files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The files are handled once the drop has ended, so that the program they
  // were dragged from is not kept waiting for the batch.
  drop_pending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this, files] {
        drop_pending_ = false;
        Guarded([this, &files] { FormDropFiles(files); });
      },
      Qt::QueuedConnection);
}

}  // namespace brevox::detail
