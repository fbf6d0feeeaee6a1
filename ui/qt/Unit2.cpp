#include "ui/qt/Unit2.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/form_layout.h"
#include "ui/help_text.h"
#include "ui/qt/push_button.h"
#include "ui/qt/window_fonts.h"
#include "ui/qt/window_frame.h"

namespace brevox::detail {

QStringList HelpLines() {
  QStringList lines;
  for (const char* line : kHelpLines) lines << QString::fromLatin1(line);
  return lines;
}

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
  setObjectName(QLatin1String(kForm2Window.name));
  setWindowTitle(QString::fromLatin1(kForm2Window.caption));
  setWindowIcon(ProgramIcon());
  setFont(DefaultFormFont());
  // Closing the main window ends the program even while this one is open.
  setAttribute(Qt::WA_QuitOnClose, false);
  move(kForm2Window.x, kForm2Window.y);
  resize(kHelpWindowClientSize);

  // Created first: first in the tab order.
  const Form2Layout& button = LayoutOf(Form2Control::kBnClosehelp);
  BnClosehelp = new PushButton(QString::fromLatin1(button.caption), this);
  BnClosehelp->setObjectName(QLatin1String(button.name));
  BnClosehelp->setGeometry(Place(button.place));
  connect(BnClosehelp, &QPushButton::clicked, this, &TForm2::BnClosehelpClick);

  const Form2Layout& memo = LayoutOf(Form2Control::kMemo1);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QLatin1String(memo.name));
  Memo1->setGeometry(Place(memo.place));
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setTabChangesFocus(true);
  Memo1->setPlainText(HelpLines().join(QLatin1Char('\n')));
}

void TForm2::BnClosehelpClick() { hide(); }

void TForm2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  BnClosehelp->setFocus();
}

}  // namespace brevox::detail
