#include "ui/qt/Unit1.h"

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

#include "ui/qt/Unit2.h"
#include "ui/qt/push_button.h"
#include "ui/qt/qt_text_conversion.h"
#include "ui/qt/window_fonts.h"
#include "ui/qt/window_frame.h"

namespace brevox::detail {
namespace {

// A one-line edit showing "*" for each character, without a length limit.
// It takes any character; compressing refuses a password with a character
// the code page has no byte for.
QLineEdit* MakePasswordEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(std::numeric_limits<int>::max());
  return edit;
}

QPlainTextEdit* MakeMemo(QWidget* parent, bool read_only) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setReadOnly(read_only);
  memo->setFocusPolicy(Qt::StrongFocus);
  memo->setTabChangesFocus(true);
  memo->setUndoRedoEnabled(false);
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return memo;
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

// One control of the layout, in `parent`, at its place and in its first
// state.
QWidget* MakeControl(const Form1Layout& layout, QWidget* parent) {
  const QString caption = QString::fromLatin1(layout.caption);
  QWidget* control = nullptr;
  switch (layout.kind) {
    case ControlKind::kButton: control = new PushButton(caption, parent); break;
    case ControlKind::kCheckBox: {
      auto* box = new QCheckBox(caption, parent);
      box->setChecked(layout.checked);
      control = box;
      break;
    }
    case ControlKind::kPasswordEdit: control = MakePasswordEdit(parent); break;
    case ControlKind::kMemo: control = MakeMemo(parent, layout.read_only); break;
    case ControlKind::kGroupBox:
      control = new DialogBox(caption, parent);
      control->setAutoFillBackground(true);
      break;
    case ControlKind::kLabel: control = new QLabel(caption, parent); break;
  }
  control->setObjectName(QLatin1String(layout.name));
  if (layout.font != ControlFont::kForm) control->setFont(DesignFont(LayoutFont(layout.font)));
  if (layout.place.width < 0) {
    control->move(layout.place.x, layout.place.y);
    control->adjustSize();
  } else {
    control->setGeometry(Place(layout.place));
  }
  if (!layout.visible) control->hide();
  return control;
}

}  // namespace

TForm1::TForm1(WindowPrompts& prompts, QWidget* parent)
    : QWidget(parent),
      MainForm(form_prompts_, qt_busy_),
      OpenDialog1(CompressDialog()),
      OpenDialog2(DecompressDialog()),
      form_prompts_(prompts, this) {
  BuildControls();
  memo_ = std::make_unique<QtMemo>(Memo1);
  BindControls(*memo_);
  ConnectHandlers();
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
  setObjectName(QLatin1String(kForm1Window.name));
  setWindowTitle(QString::fromLatin1(kForm1Window.caption));
  setWindowIcon(ProgramIcon());
  setFont(DefaultFormFont());
  setAcceptDrops(true);
  move(kForm1Window.x, kForm1Window.y);
  resize(kMainWindowClientSize);

  for (const Form1Layout& layout : kForm1Controls) {
    QWidget* parent = layout.box ? Control(*layout.box) : this;
    controls_[static_cast<std::size_t>(layout.id)] = MakeControl(layout, parent);
  }
  const auto typed = [this]<typename Widget>(Widget*& member, Form1Control control) {
    member = static_cast<Widget*>(Control(control));
  };
  typed(Memo1, Form1Control::kMemo1);
  typed(BnOpen, Form1Control::kBnOpen);
  typed(BnDecode, Form1Control::kBnDecode);
  typed(CBstandardpw, Form1Control::kCBstandardpw);
  typed(CBdeleteorg, Form1Control::kCBdeleteorg);
  typed(CBdeletebvx, Form1Control::kCBdeletebvx);
  typed(Cbpw, Form1Control::kCbpw);
  typed(Edpw, Form1Control::kEdpw);
  typed(BnHelp, Form1Control::kBnHelp);
  typed(BnExit, Form1Control::kBnExit);
  typed(GBpw, Form1Control::kGBpw);
  typed(Label2, Form1Control::kLabel2);
  typed(Edit1, Form1Control::kEdit1);
  typed(BnPWOK, Form1Control::kBnPWOK);
  typed(BnPWcancel, Form1Control::kBnPWcancel);
  typed(GBpw2, Form1Control::kGBpw2);
  typed(Label3, Form1Control::kLabel3);
  typed(Edpw2, Form1Control::kEdpw2);
  typed(Bncancel2, Form1Control::kBncancel2);
  typed(BnOK2, Form1Control::kBnOK2);

  for (std::size_t i = 1; i < kForm1TabOrder.size(); ++i) {
    setTabOrder(Control(kForm1TabOrder[i - 1]), Control(kForm1TabOrder[i]));
  }
}

void TForm1::ConnectHandlers() {
  for (const Form1Layout& layout : kForm1Controls) {
    const Form1Control id = layout.id;
    QWidget* control = Control(id);
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
      // A check box's click handler runs whenever its state changes, from a
      // click or from code, and never when it is set to the state it has.
      connect(box, &QCheckBox::toggled, this, [this, id] { Click(id); });
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
      connect(button, &QPushButton::clicked, this, [this, id] { Click(id); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      connect(edit, &QLineEdit::textChanged, this, [this, id] { Change(id); });
    }
  }
}

bool TForm1::Checked(Form1Control box) const { return static_cast<QCheckBox*>(Control(box))->isChecked(); }

void TForm1::SetChecked(Form1Control box, bool checked) { static_cast<QCheckBox*>(Control(box))->setChecked(checked); }

void TForm1::SetVisible(Form1Control control, bool visible) { Control(control)->setVisible(visible); }

std::string TForm1::Text(Form1Control edit) const {
  return static_cast<QLineEdit*>(Control(edit))->text().toStdString();
}

void TForm1::SetText(Form1Control edit, const std::string& text) {
  static_cast<QLineEdit*>(Control(edit))->setText(Utf8ToText(text));
}

void TForm1::Focus(Form1Control control) { Control(control)->setFocus(); }

bool TForm1::Showing() const { return isVisible(); }

void TForm1::BringToFront() {
  raise();
  activateWindow();
}

void TForm1::CloseWindow() { close(); }

void TForm1::ShowHelpWindow() {
  if (help_ == nullptr) return;
  help_->show();
  help_->raise();
  help_->activateWindow();
}

void TForm1::FormDropFiles(const QStringList& files) {
  std::vector<std::string> paths;
  for (const QString& file : files) paths.push_back(PathToBytes(file));
  FormDropFiles(paths);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

std::vector<std::string> TForm1::DroppedFiles(const QDropEvent& event) {
  if (!event.mimeData()->hasUrls()) return {};
  std::vector<std::string> files;
  for (const QUrl& url : event.mimeData()->urls()) {
    if (!url.isLocalFile()) return {};
    files.push_back(PathToBytes(QFileInfo(url.toLocalFile()).absoluteFilePath()));
  }
  return files;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (TakesDrop(DroppedFiles(*event))) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

// The files were judged when the drag entered; a move only learns whether
// a batch has started since.
void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (DropsWelcome()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TForm1::dropEvent(QDropEvent* event) {
  std::vector<std::string> files = DroppedFiles(*event);
  if (!TakesDrop(files)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  TakeDrop(std::move(files));
  QMetaObject::invokeMethod(
      this, [this] { HandleDrop(); }, Qt::QueuedConnection);
}

}  // namespace brevox::detail
