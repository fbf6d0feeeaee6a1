// The help window: its text, line by line, and its life as a window that is
// only ever hidden.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include "tests/window/window_rig.h"

using namespace brevox;

using namespace brevox::detail;
using namespace brevox::detail::test;

class HelpWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void text_data();
  void text();
  void windowAsDesigned();
  void hiddenNotDestroyed();
};

void HelpWindowTest::text_data() {
  QTest::addColumn<int>("line");
  QTest::addColumn<QString>("expected");
  const char* const lines[] = {
      "Explanations",
      "",
      "",
      "",
      "",
      "BREVOX uses the LZW algorithm combined with adaptive Huffman coding. ",
      "The compressed files are not readable by other programs. Brevox decompresses only bvx-files.",
      "Single files or multiple files in a directory can be compressed. The name of the compressed file is formed by ",
      "the original + '.bvx'.",
      "",
      "You can choose whether the original and/or bvx-file should be deleted after de/compressing.",
      "",
      "The compressed files can be encrypted with a password. NEVER FORGET the password since you must ",
      "retype it to recover the original!",
      "",
      "BREVOX does not need any installation. It consists of only one file (brevox.exe). ",
      "If you put the program or a link to it on your desktop, you can move files onto the icon.",
      "The program will start automatically and compress the file (without encryption) and erase the original file. "
      "If ",
      "the file name ends with '.bvx' it will be decompressed and the bvx-file will be erased. (Encrypted files "
      "cannot ",
      "be de/compressed this way.)",
      "",
      "BREVOX always uses the directory in which the original or bvx-file is located.",
      "The compressed file contains a checksum, which will be tested before a file (encrypted or not) is ",
      "decompressed. A recovered file gets the time stamp of the original. ",
      "If a newer file with the same name is present in the directory, or if the checklsum is wrong, the original "
      "file will ",
      "not be overwritten. However, there is not guarantee against data loss.",
      "",
      "Good luck!",
  };
  for (int i = 0; i < static_cast<int>(std::size(lines)); ++i) {
    QTest::addRow("line %d", i + 1) << i << QString::fromLatin1(lines[i]);
  }
  QTest::newRow("28 lines in all") << 28 << QString();
}

void HelpWindowTest::text() {
  QFETCH(int, line);
  QFETCH(QString, expected);
  TForm2 help;
  const QTextDocument* document = help.Memo1->document();
  if (line == 28) {
    QCOMPARE(document->blockCount(), 28);
    return;
  }
  QCOMPARE(document->findBlockByNumber(line).text(), expected);
}

void HelpWindowTest::windowAsDesigned() {
  TForm2 help;
  QCOMPARE(help.metaObject()->className(), "brevox::detail::TForm2");
  QCOMPARE(help.windowTitle(), QStringLiteral("Brevox  HELP"));
  QVERIFY(!help.isVisible());
  QCOMPARE(help.Memo1->geometry(), QRect(8, 9, 513, 441));
  QVERIFY(!help.Memo1->isReadOnly());
  QCOMPARE(help.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  QCOMPARE(help.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(help.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(help.BnClosehelp->text(), QStringLiteral("Close help window"));
  QCOMPARE(help.BnClosehelp->geometry(), QRect(120, 456, 281, 25));
  QCOMPARE(TabChain(&help), QStringList({"BnClosehelp", "Memo1"}));
}

void HelpWindowTest::hiddenNotDestroyed() {
  WindowRig rig;
  rig.Show();
  QPointer<TForm2> help = &rig.help;
  rig.Click(rig.form.BnHelp);
  QVERIFY(QTest::qWaitForWindowExposed(&rig.help));
  QCOMPARE(rig.help.focusWidget(), rig.help.BnClosehelp);

  // The user may edit the text; it lasts while the program runs.
  rig.help.Memo1->setFocus();
  QTest::keyClicks(rig.help.Memo1, "my note ");
  rig.Click(rig.help.BnClosehelp);
  QVERIFY(!rig.help.isVisible());
  rig.Click(rig.form.BnHelp);
  QVERIFY(help);
  QVERIFY(rig.help.isVisible());
  QVERIFY(rig.help.Memo1->toPlainText().contains("my note "));

  // Closing it by its frame only hides it as well.
  rig.help.close();
  QVERIFY(help);
  QVERIFY(!rig.help.testAttribute(Qt::WA_DeleteOnClose));
}

QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
