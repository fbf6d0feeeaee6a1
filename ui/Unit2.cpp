#include "ui/Unit2.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/push_button.h"
#include "ui/window_fonts.h"
#include "ui/window_frame.h"
#include "ui/window_prompts.h"

namespace brevox::detail {

QStringList HelpLines() {
  return {
      QStringLiteral("Explanations"),
      QString(),
      QString(),
      QString(),
      QString(),
      QStringLiteral("BREVOX uses the LZW algorithm combined with adaptive Huffman coding. "),
      QStringLiteral("The compressed files are not readable by other programs. Brevox decompresses only bvx-files."),
      QStringLiteral("Single files or multiple files in a directory can be compressed. The name of the compressed "
                     "file is formed by "),
      QStringLiteral("the original + '.bvx'."),
      QString(),
      QStringLiteral("You can choose whether the original and/or bvx-file should be deleted after de/compressing."),
      QString(),
      QStringLiteral("The compressed files can be encrypted with a password. NEVER FORGET the password since you "
                     "must "),
      QStringLiteral("retype it to recover the original!"),
      QString(),
      QStringLiteral("BREVOX does not need any installation. It consists of only one file (brevox.exe). "),
      QStringLiteral("If you put the program or a link to it on your desktop, you can move files onto the icon."),
      QStringLiteral("The program will start automatically and compress the file (without encryption) and erase "
                     "the original file. If "),
      QStringLiteral("the file name ends with '.bvx' it will be decompressed and the bvx-file will be erased. "
                     "(Encrypted files cannot "),
      QStringLiteral("be de/compressed this way.)"),
      QString(),
      QStringLiteral("BREVOX always uses the directory in which the original or bvx-file is located."),
      QStringLiteral("The compressed file contains a checksum, which will be tested before a file (encrypted or "
                     "not) is "),
      QStringLiteral("decompressed. A recovered file gets the time stamp of the original. "),
      QStringLiteral("If a newer file with the same name is present in the directory, or if the checklsum is "
                     "wrong, the original file will "),
      QStringLiteral("not be overwritten. However, there is not guarantee against data loss."),
      QString(),
      QStringLiteral("Good luck!"),
  };
}

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QString::fromLatin1(kProgramTitle) + QStringLiteral("  HELP"));
  setWindowIcon(ProgramIcon());
  setFont(DefaultFormFont());
  // Closing the main window ends the program even while this one is open.
  setAttribute(Qt::WA_QuitOnClose, false);
  move(192, 104);
  resize(kHelpWindowClientSize);

  // Created first: first in the tab order.
  BnClosehelp = new PushButton(QStringLiteral("Close help window"), this);
  BnClosehelp->setObjectName(QStringLiteral("BnClosehelp"));
  BnClosehelp->setGeometry(120, 456, 281, 25);
  connect(BnClosehelp, &QPushButton::clicked, this, &TForm2::BnClosehelpClick);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(8, 9, 513, 441);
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
