// The main window driven through its real buttons, check boxes and edits.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <limits>

#include <brevox/brevox.h>

#include "container/file_operations.h"
#include "tests/support/bvx_file.h"
#include "tests/support/run_program.h"
#include "tests/window/window_rig.h"

using namespace brevox;

using namespace brevox::detail;
using namespace brevox::detail::test;

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsAsDesigned_data();
  void controlsAsDesigned();
  void tabOrder();

  void compressAndDecompressBatch();
  void cancelledDialog_data();
  void cancelledDialog();
  void dialogsRememberTheirFileAndFolder();

  void passwordCheckedButEmptyCompressesAtOnce();
  void retypedPasswordMustMatch();
  void scrambleFlagOutlivesThePasswordBox();
  void passwordRequiredBox();
  void decompressTestsForBvxButOkDoesNot();
  void decompressSkipsPathsWithoutBvx_data();
  void decompressSkipsPathsWithoutBvx();
  void fileErrorEndsTheBatch_data();
  void fileErrorEndsTheBatch();

  void checkingPasswordUnchecksStandardEncryption();
  void checkingStandardEncryptionUnchecksPassword();
  void settingTheSameStateRunsNoHandler();
  void keyFileBytesShowAsTheirText_data();
  void keyFileBytesShowAsTheirText();
  void passwordWithoutACodePageByteIsRefused();
  void passwordsMeetBvxInTheCodePage();
  void passwordRequestBeforeTheWindowIsShownFails();

  void helpAndExitButtons();
};

void MainWindowTest::controlsAsDesigned_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<bool>("visible");
  QTest::addColumn<int>("fontPixels");
  QTest::addColumn<bool>("bold");
  // A label's size follows its caption: -1 leaves it out.
  const auto row = [](const char* name, const char* kind, const char* caption, QRect geometry, bool visible,
                      int font_pixels = 11, bool bold = false) {
    QTest::newRow(name) << name << kind << caption << geometry << visible << font_pixels << bold;
  };
  row("Memo1", "QPlainTextEdit", "\n", {8, 16, 336, 57}, false);
  row("BnOpen", "QPushButton", "Compress", {16, 88, 81, 25}, true);
  row("BnDecode", "QPushButton", "Decompress", {120, 88, 73, 25}, true);
  row("CBstandardpw", "QCheckBox", "Standard encryption", {216, 92, 121, 17}, false);
  row("CBdeleteorg", "QCheckBox", "Delete original", {16, 120, 97, 17}, true);
  row("CBdeletebvx", "QCheckBox", "Delete bvx-file", {120, 120, 97, 17}, true);
  row("Cbpw", "QCheckBox", "Password", {216, 120, 73, 17}, true);
  row("Edpw", "QLineEdit", "", {288, 116, 57, 24}, false, 13, true);
  row("BnHelp", "QPushButton", "Help", {16, 144, 55, 21}, true);
  row("BnExit", "QPushButton", "Exit Program", {192, 144, 153, 21}, true);
  row("GBpw", "QGroupBox", " Password ", {4, 3, 349, 163}, false);
  row("Label2", "QLabel", "Please retype password", {72, 32, -1, -1}, false);
  row("Edit1", "QLineEdit", "", {64, 56, 177, 24}, false, 13, true);
  row("BnPWOK", "QPushButton", "OK", {168, 104, 75, 25}, false);
  row("BnPWcancel", "QPushButton", "Cancel", {64, 104, 75, 25}, false);
  row("GBpw2", "QGroupBox", "Password required", {1, 3, 349, 166}, false);
  row("Label3", "QLabel", "Please enter password", {72, 40, -1, -1}, false);
  row("Edpw2", "QLineEdit", "", {72, 64, 161, 24}, false, 13, true);
  row("Bncancel2", "QPushButton", "Cancel", {72, 96, 75, 25}, false);
  row("BnOK2", "QPushButton", "OK", {160, 96, 75, 25}, false);
}

void MainWindowTest::controlsAsDesigned() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QString, caption);
  QFETCH(QRect, geometry);
  QFETCH(bool, visible);
  QFETCH(int, fontPixels);
  QFETCH(bool, bold);

  WindowRig rig;
  rig.Show();
  QCOMPARE(rig.form.metaObject()->className(), "brevox::detail::TForm1");
  QCOMPARE(rig.form.windowTitle(), QStringLiteral("Brevox"));

  auto* control = rig.form.findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  QCOMPARE(control->metaObject()->className(), kind);
  QCOMPARE(control->isVisible(), visible);
  QCOMPARE(control->font().pixelSize(), fontPixels);
  QCOMPARE(control->font().bold(), bold);
  if (geometry.width() < 0) {
    QCOMPARE(control->pos(), geometry.topLeft());
  } else {
    QCOMPARE(control->geometry(), geometry);
  }

  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    QCOMPARE(button->text(), caption);
    if (auto* push = qobject_cast<QPushButton*>(control)) {
      QVERIFY(!push->isDefault());
      QVERIFY(!push->autoDefault());
    }
  } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
    QCOMPARE(box->title(), caption);
    QVERIFY(box->autoFillBackground());  // covers the controls below it
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    QCOMPARE(label->text(), caption);
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    QCOMPARE(edit->text(), caption);
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    edit->setText("abc");
    QCOMPARE(edit->displayText(), QStringLiteral("***"));
    QCOMPARE(edit->maxLength(), std::numeric_limits<int>::max());
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
    QCOMPARE(memo->toPlainText(), caption);  // two empty lines
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  }
}

void MainWindowTest::tabOrder() {
  WindowRig rig;
  QCOMPARE(TabChain(&rig.form),
           QStringList({"Memo1", "BnOpen", "BnDecode", "CBdeleteorg", "CBdeletebvx", "BnExit", "Edpw", "Edit1",
                        "BnPWOK", "BnPWcancel", "Edpw2", "Bncancel2", "BnOK2", "BnHelp", "CBstandardpw", "Cbpw"}));
}

void MainWindowTest::compressAndDecompressBatch() {
  Folder folder;
  const QByteArray a = SampleText("alpha");
  const QByteArray b = SampleText("beta");
  folder.Write("a.txt", a);
  folder.Write("b.txt", b);
  WindowRig rig;
  rig.Show();

  rig.prompts.choices = {QStringList{folder.Path("a.txt"), folder.Path("b.txt")}};
  rig.Click(rig.form.BnOpen);
  QCOMPARE(rig.prompts.requests.at(0).title, QStringLiteral("Select file for compressing"));
  QCOMPARE(rig.prompts.requests.at(0).filter, QStringLiteral("all files|*.*"));
  QVERIFY(rig.form.Memo1->isVisible());
  QCOMPARE(rig.Log(),
           QStringList({"Compressing... ",
                        QString("a.txt.bvx -> %1%").arg(folder.OneBlockRatio("a.txt.bvx", "a.txt", a.size())),
                        "Original file deleted!",
                        QString("b.txt.bvx -> %1%").arg(folder.OneBlockRatio("b.txt.bvx", "b.txt", b.size())),
                        "Original file deleted!"}));
  QVERIFY(!folder.Exists("a.txt") && !folder.Exists("b.txt"));
  QCOMPARE(folder.FlagsByte("a.txt.bvx"), 0);

  rig.prompts.choices = {QStringList{folder.Path("a.txt.bvx"), folder.Path("b.txt.bvx")}};
  rig.Click(rig.form.BnDecode);
  QCOMPARE(rig.prompts.requests.at(1).title, QStringLiteral("Decompress"));
  QCOMPARE(rig.prompts.requests.at(1).filter, QStringLiteral("bvx files|*.bvx"));
  QCOMPARE(rig.Log(), QStringList({"a.txt decompressed (1 kBytes).", "b.txt decompressed (1 kBytes).",
                                   "Compressed file(s) deleted!"}));
  QCOMPARE(folder.Read("a.txt"), a);
  QCOMPARE(folder.Read("b.txt"), b);
  QVERIFY(!folder.Exists("a.txt.bvx") && !folder.Exists("b.txt.bvx"));
  QVERIFY(rig.prompts.errors.isEmpty());
}

void MainWindowTest::cancelledDialog_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<bool>("keepsLines");
  QTest::newRow("Compress keeps the old lines") << "BnOpen" << true;
  QTest::newRow("Decompress clears them first") << "BnDecode" << false;
}

void MainWindowTest::cancelledDialog() {
  QFETCH(QString, button);
  QFETCH(bool, keepsLines);
  Folder folder;
  folder.Write("a.txt", QByteArray("x"));
  WindowRig rig;
  rig.Show();
  rig.prompts.choices = {QStringList{folder.Path("a.txt")}};
  rig.Click(rig.form.BnOpen);
  QVERIFY(rig.form.Memo1->isVisible());
  const QStringList before = rig.Log();
  QCOMPARE(before.size(), 3);

  rig.prompts.choices = {kCancel};
  rig.Click(rig.form.findChild<QPushButton*>(button));
  QCOMPARE(rig.prompts.requests.size(), std::size_t{2});
  QVERIFY(!rig.form.Memo1->isVisible());
  QCOMPARE(rig.Log(), keepsLines ? before : QStringList{});
}

void MainWindowTest::dialogsRememberTheirFileAndFolder() {
  Folder folder;
  const QString first = folder.Write("sub/one.txt", "1");
  folder.Write("sub/two.txt", "2");
  WindowRig rig;
  rig.Show();
  rig.form.CBdeleteorg->setChecked(false);

  rig.prompts.choices = {QStringList{first, folder.Path("sub/two.txt")}, kCancel, kCancel};
  rig.Click(rig.form.BnOpen);
  QCOMPARE(QDir::currentPath(), QFileInfo(first).absolutePath());
  rig.Click(rig.form.BnOpen);
  rig.Click(rig.form.BnDecode);
  const auto& requests = rig.prompts.requests;
  QCOMPARE(requests.at(0).file_name, QString());
  QCOMPARE(requests.at(1).file_name, first);
  QCOMPARE(requests.at(1).directory, QFileInfo(first).absolutePath());
  // Each dialog keeps its own file name; a cancelled one keeps it too.
  QCOMPARE(requests.at(2).file_name, QString());
  QCOMPARE(rig.form.OpenDialog1.FileName(), first);
  QVERIFY(rig.form.OpenDialog1.Files().isEmpty());
}

void MainWindowTest::passwordCheckedButEmptyCompressesAtOnce() {
  Folder folder;
  folder.Write("a.txt", SampleText("a"));
  WindowRig rig;
  rig.Show();
  rig.Click(rig.form.Cbpw);
  QVERIFY(rig.form.Edpw->isVisible());
  rig.prompts.choices = {QStringList{folder.Path("a.txt")}};
  rig.Click(rig.form.BnOpen);
  QVERIFY(!rig.form.GBpw->isVisible());
  QCOMPARE(folder.FlagsByte("a.txt.bvx"), 0);
}

void MainWindowTest::retypedPasswordMustMatch() {
  Folder folder;
  const QByteArray text = SampleText("secret things");
  folder.Write("a.txt", text);
  WindowRig rig;
  rig.Show();
  rig.Click(rig.form.Cbpw);
  QTest::keyClicks(rig.form.Edpw, "Sesame");
  rig.prompts.choices = {QStringList{folder.Path("a.txt")}};
  rig.Click(rig.form.BnOpen);
  QVERIFY(rig.form.GBpw->isVisible());
  QCOMPARE(rig.form.focusWidget(), rig.form.Edit1);
  QCOMPARE(rig.Log(), QStringList{"Compressing... "});

  QTest::keyClicks(rig.form.Edit1, "sesame");
  rig.Click(rig.form.BnPWOK);
  QCOMPARE(rig.prompts.beeps, 1);
  QVERIFY(rig.form.GBpw->isVisible());
  QVERIFY(!folder.Exists("a.txt.bvx"));

  rig.form.Edit1->clear();
  QTest::keyClicks(rig.form.Edit1, "Sesame");
  rig.Click(rig.form.BnPWOK);
  QCOMPARE(rig.prompts.beeps, 1);
  QVERIFY(!rig.form.GBpw->isVisible());
  QCOMPARE(folder.FlagsByte("a.txt.bvx"), 1);
  QCOMPARE(rig.Log().last(), QStringLiteral("Original file deleted!"));

  // Scrambled with that password: it reads back with it.
  PlainSharedState reader;
  reader.SetPassword("Sesame");
  QCOMPARE(DecompressFile(PathToBytes(folder.Path("a.txt.bvx")), reader), std::nullopt);
  QCOMPARE(folder.Read("a.txt"), text);
}

void MainWindowTest::scrambleFlagOutlivesThePasswordBox() {
  Folder folder;
  folder.Write("s.txt", SampleText("scrambled"));
  CompressForTest(folder.Path("s.txt"), "pw");
  const QByteArray later = SampleText("later");
  folder.Write("later.txt", later);
  WindowRig rig;
  rig.Show();
  rig.Click(rig.form.Cbpw);
  QTest::keyClicks(rig.form.Edpw, "pw");
  rig.Click(rig.form.Cbpw);
  QVERIFY(!rig.form.Edpw->isVisible());

  rig.prompts.choices = {QStringList{folder.Path("s.txt.bvx")}, QStringList{folder.Path("later.txt")}};
  rig.Click(rig.form.BnDecode);
  QVERIFY(folder.Exists("s.txt"));
  rig.Click(rig.form.BnOpen);
  QVERIFY(!rig.form.GBpw->isVisible());
  QCOMPARE(folder.FlagsByte("later.txt.bvx"), 1);
  PlainSharedState reader;
  reader.SetPassword("pw");
  QCOMPARE(DecompressFile(PathToBytes(folder.Path("later.txt.bvx")), reader), std::nullopt);
  QCOMPARE(folder.Read("later.txt"), later);
}

void MainWindowTest::passwordRequiredBox() {
  Folder folder;
  const QByteArray text = SampleText("locked");
  folder.Write("s.txt", text);
  CompressForTest(folder.Path("s.txt"), "open sesame");
  WindowRig rig;
  rig.Show();

  rig.prompts.choices = {QStringList{folder.Path("s.txt.bvx")}};
  rig.Click(rig.form.BnDecode);
  QVERIFY(rig.form.GBpw2->isVisible());
  QCOMPARE(rig.form.focusWidget(), rig.form.Edpw2);
  QVERIFY(!folder.Exists("s.txt"));
  QCOMPARE(rig.State().ScrambleFlag(), 1);

  QTest::keyClicks(rig.form.Edpw2, "open sesame");
  QCOMPARE(rig.form.Edpw->text(), QStringLiteral("open sesame"));
  rig.Click(rig.form.BnOK2);
  QVERIFY(!rig.form.GBpw2->isVisible());
  QCOMPARE(rig.Log(), QStringList({"s.txt decompressed (1 kBytes).", "Compressed file(s) deleted!"}));
  QCOMPARE(folder.Read("s.txt"), text);

  // "Cancel" just hides the box; the typed password stays.
  rig.form.GBpw2->show();
  rig.Click(rig.form.Bncancel2);
  QVERIFY(!rig.form.GBpw2->isVisible());
  QCOMPARE(rig.form.Edpw2->text(), QStringLiteral("open sesame"));
}

void MainWindowTest::decompressTestsForBvxButOkDoesNot() {
  Folder folder;
  folder.Write("s.txt", SampleText("s"));
  CompressForTest(folder.Path("s.txt"), "pw");
  folder.Write("plain.txt", "no mark");
  WindowRig rig;
  rig.Show();

  rig.prompts.choices = {QStringList{folder.Path("s.txt.bvx"), folder.Path("plain.txt")}};
  rig.Click(rig.form.BnDecode);
  QVERIFY(rig.form.GBpw2->isVisible());
  QCOMPARE(rig.Log(), QStringList{});  // plain.txt was skipped

  QTest::keyClicks(rig.form.Edpw2, "pw");
  rig.Click(rig.form.BnOK2);
  QCOMPARE(rig.Log(),
           QStringList({"s.txt decompressed (1 kBytes).", "Compressed file(s) deleted!", "This is not a Brevox File"}));
}

void MainWindowTest::decompressSkipsPathsWithoutBvx_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("read");
  QTest::newRow("no mark") << "plain.txt" << false;
  QTest::newRow("upper case") << "PLAIN.BVX" << false;
  QTest::newRow("mark at the end") << "plain.bvx" << true;
  QTest::newRow("mark inside the name") << "plain.bvx.txt" << true;
  QTest::newRow("mark in a folder name") << "old.bvx/plain.txt" << true;
}

void MainWindowTest::decompressSkipsPathsWithoutBvx() {
  QFETCH(QString, file);
  QFETCH(bool, read);
  Folder folder;
  folder.Write(file, "not compressed");
  WindowRig rig;
  rig.Show();
  rig.prompts.choices = {QStringList{folder.Path(file)}};
  rig.Click(rig.form.BnDecode);
  QCOMPARE(rig.Log(), read ? QStringList{"This is not a Brevox File"} : QStringList{});
}

void MainWindowTest::fileErrorEndsTheBatch_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("untouched");
  QTest::newRow("Compress") << "BnOpen"
                            << "c.txt";
  QTest::newRow("Decompress") << "BnDecode"
                              << "c.txt.bvx";
}

void MainWindowTest::fileErrorEndsTheBatch() {
  QFETCH(QString, button);
  QFETCH(QString, untouched);
  const bool decode = button == "BnDecode";
  Folder folder;
  for (const char* name : {"a.txt", "c.txt"}) {
    folder.Write(name, SampleText(name));
    if (decode) CompressForTest(folder.Path(name));
  }
  const QString suffix = decode ? ".bvx" : "";
  const QString missing = folder.Path("missing.txt" + suffix);
  WindowRig rig;
  rig.Show();
  rig.prompts.choices = {QStringList{folder.Path("a.txt" + suffix), missing, folder.Path("c.txt" + suffix)}};
  rig.Click(rig.form.findChild<QPushButton*>(button));

  QCOMPARE(rig.prompts.errors, QStringList{"Cannot open " + missing + ": No such file or directory."});
  QVERIFY(folder.Exists(untouched));
  QVERIFY(!folder.Exists(decode ? "a.txt.bvx" : "a.txt"));
  // The window goes on.
  rig.prompts.choices = {kCancel};
  rig.Click(rig.form.BnOpen);
  QCOMPARE(rig.prompts.requests.size(), std::size_t{2});
  QCOMPARE(rig.prompts.errors.size(), 1);
}

void MainWindowTest::checkingPasswordUnchecksStandardEncryption() {
  WindowRig rig;
  rig.Show();
  rig.form.CBstandardpw->show();
  rig.form.CBstandardpw->setChecked(true);
  rig.State().SetScrambleFlag(0);

  rig.Click(rig.form.Cbpw);
  QVERIFY(rig.form.Cbpw->isChecked());
  QVERIFY(!rig.form.CBstandardpw->isChecked());
  QVERIFY(rig.form.Edpw->isVisible());
  QCOMPARE(rig.form.focusWidget(), rig.form.Edpw);
  QCOMPARE(rig.State().ScrambleFlag(), 0);  // unchecking leaves it alone

  QTest::keyClicks(rig.form.Edpw, "kept");
  rig.Click(rig.form.Cbpw);
  QVERIFY(!rig.form.Edpw->isVisible());
  QCOMPARE(rig.State().Password(), std::string("kept"));
}

void MainWindowTest::checkingStandardEncryptionUnchecksPassword() {
  WindowRig rig;
  rig.Show();
  rig.form.CBstandardpw->show();
  rig.Click(rig.form.Cbpw);
  QVERIFY(rig.form.Edpw->isVisible());

  rig.Click(rig.form.CBstandardpw);
  QVERIFY(!rig.form.Cbpw->isChecked());
  QVERIFY(!rig.form.Edpw->isVisible());
  QCOMPARE(rig.State().ScrambleFlag(), 1);

  // From code as from a click.
  rig.State().SetScrambleFlag(0);
  rig.form.CBstandardpw->setChecked(false);
  rig.form.Cbpw->setChecked(true);
  QVERIFY(rig.form.Edpw->isVisible());
  rig.form.CBstandardpw->setChecked(true);
  QVERIFY(!rig.form.Cbpw->isChecked());
  QVERIFY(!rig.form.Edpw->isVisible());
  QCOMPARE(rig.State().ScrambleFlag(), 1);
}

void MainWindowTest::settingTheSameStateRunsNoHandler() {
  WindowRig rig;
  rig.Show();
  rig.form.CBstandardpw->show();
  rig.form.CBstandardpw->setChecked(true);
  rig.State().SetScrambleFlag(0);
  rig.form.Edpw->show();

  rig.form.CBstandardpw->setChecked(true);
  rig.form.Cbpw->setChecked(false);
  QCOMPARE(rig.State().ScrambleFlag(), 0);
  QVERIFY(rig.form.Edpw->isVisible());
}

// The password is text; a key file's bytes that are not UTF-8 are shown as
// the code page's characters, whose bytes are the key again.
void MainWindowTest::keyFileBytesShowAsTheirText_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("key");
  QTest::newRow("ascii") << QByteArray("abc") << "abc" << QByteArray("abc");
  QTest::newRow("Windows-1252 bytes") << QByteArray("cl\xe9\x80") << QString::fromUtf8("cl\xc3\xa9\xe2\x82\xac")
                                      << QByteArray("cl\xe9\x80");
  QTest::newRow("high bytes") << QByteArray("\x9f\xa0\xff") << QString::fromUtf8("\xc5\xb8\xc2\xa0\xc3\xbf")
                              << QByteArray("\x9f\xa0\xff");
  QTest::newRow("utf-8 of e-acute") << QByteArray("\xc3\xa9") << QString::fromUtf8("\xc3\xa9") << QByteArray("\xe9");
  QTest::newRow("control characters") << QByteArray("\t\x01\n", 3) << QString::fromLatin1("\t\x01\n", 3)
                                      << QByteArray("\t\x01\n", 3);
  QTest::newRow("nul inside") << QByteArray("a\0b", 3) << QString::fromLatin1("a\0b", 3) << QByteArray("a\0b", 3);
}

void MainWindowTest::keyFileBytesShowAsTheirText() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  QFETCH(QByteArray, key);
  WindowRig rig;
  rig.State().SetPassword(bytes.toStdString());
  QCOMPARE(rig.form.Edpw->text(), text);
  QCOMPARE(rig.State().Text().ScramblingKey(rig.State().Password()), key.toStdString());
}

void MainWindowTest::passwordWithoutACodePageByteIsRefused() {
  Folder folder;
  folder.Write("a.txt", SampleText("a"));
  WindowRig rig;
  rig.Show();
  rig.Click(rig.form.Cbpw);
  const QString password =
      QString::fromUtf8("\xc3\xa9\xe2\x82\xac\xe4\xb8\xad!");  // e-acute, euro sign, a Chinese character, "!"
  TypeText(rig.form.Edpw, password);
  QCOMPARE(rig.form.Edpw->text(), password);
  rig.prompts.choices = {QStringList{folder.Path("a.txt")}};
  rig.Click(rig.form.BnOpen);
  TypeText(rig.form.Edit1, password);
  rig.Click(rig.form.BnPWOK);
  QCOMPARE(rig.prompts.errors, QStringList{"Cannot compress " + folder.Path("a.txt") +
                                           QString::fromUtf8(" with a password: the password holds '\xe4\xb8\xad', "
                                                             "which has no byte in code page WINDOWS-1252.")});
  QVERIFY(folder.Exists("a.txt"));
  QVERIFY(!folder.Exists("a.txt.bvx"));
}

// A password typed in the window and the same one given to bvx scramble
// alike: with their Windows-1252 bytes. Files scrambled with the UTF-8
// bytes, as earlier versions of bvx did, still open.
void MainWindowTest::passwordsMeetBvxInTheCodePage() {
  const QString password = QString::fromUtf8("cl\xc3\xa9\xe2\x82\xac");  // "clé€"
  const std::string typed = password.toStdString();
  const std::string windows_1252 = "cl\xe9\x80";
  const std::vector<std::string> bvx_password = {"BVX_PASSWORD=" + typed};
  Folder folder;
  const std::string dir = PathToBytes(folder.Path(""));
  const QByteArray text = SampleText("shared secret");
  const auto bvx = [&](const std::vector<std::string>& arguments) {
    return RunProgram(BVX_PROGRAM, arguments, dir, bvx_password);
  };
  const auto file_scrambled_with = [&](const QString& name, const std::string& key) {
    folder.Write(name, text);
    CompressForTest(folder.Path(name));
    BvxFile file = BvxFile::Parse(ToBytes(folder.Read(name + ".bvx").toStdString()));
    file.ScrambleWith(key);
    const Bytes bytes = file.Serialize();
    folder.Write(name + ".bvx",
                 QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  };
  WindowRig rig;
  rig.Show();
  rig.form.CBdeletebvx->setChecked(false);

  // Window to bvx.
  folder.Write("w.txt", text);
  rig.Click(rig.form.Cbpw);
  TypeText(rig.form.Edpw, password);
  rig.prompts.choices = {QStringList{folder.Path("w.txt")}};
  rig.Click(rig.form.BnOpen);
  TypeText(rig.form.Edit1, password);
  rig.Click(rig.form.BnPWOK);
  QCOMPARE(folder.FlagsByte("w.txt.bvx"), 1);
  BvxFile written = BvxFile::Parse(ToBytes(folder.Read("w.txt.bvx").toStdString()));
  written.ScrambleWith(windows_1252);
  const std::vector<std::uint8_t> plain = brevox::DecompressMemory(written.Serialize());
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(plain.data()), static_cast<qsizetype>(plain.size())), text);
  ProgramResult r = bvx({"-dc", "w.txt.bvx"});
  QCOMPARE(r.exit_status, 0);
  QCOMPARE(QByteArray::fromStdString(r.out), text);

  // bvx to the window, the password typed into the "Password required" box.
  folder.Write("b.txt", text);
  r = bvx({"--scramble", "--rm", "b.txt"});
  QCOMPARE(r.exit_status, 0);
  rig.form.Edpw->clear();
  rig.prompts.choices = {QStringList{folder.Path("b.txt.bvx")}};
  rig.Click(rig.form.BnDecode);
  QVERIFY(rig.form.GBpw2->isVisible());
  TypeText(rig.form.Edpw2, password);
  rig.Click(rig.form.BnOK2);
  QCOMPARE(folder.Read("b.txt"), text);

  // Built here with the Windows-1252 bytes, and with the UTF-8 bytes of
  // earlier versions: both open in both programs.
  file_scrambled_with("h.txt", windows_1252);
  file_scrambled_with("u.txt", typed);
  for (const char* name : {"h.txt", "u.txt"}) {
    r = bvx({"-dc", std::string(name) + ".bvx"});
    QCOMPARE(r.exit_status, 0);
    QCOMPARE(QByteArray::fromStdString(r.out), text);
    rig.prompts.choices = {QStringList{folder.Path(QString(name) + ".bvx")}};
    rig.Click(rig.form.BnDecode);
    QCOMPARE(folder.Read(name), text);
  }
  QVERIFY(rig.prompts.errors.isEmpty());
}

void MainWindowTest::passwordRequestBeforeTheWindowIsShownFails() {
  WindowRig rig;
  QVERIFY_THROWS_EXCEPTION(PasswordRequestError, rig.State().RequestPassword());
  QVERIFY(rig.form.GBpw2->isVisibleTo(&rig.form));
  rig.form.GBpw2->hide();
  rig.Show();
  rig.State().RequestPassword();
  QVERIFY(rig.form.GBpw2->isVisible());
  QCOMPARE(rig.form.focusWidget(), rig.form.Edpw2);
}

void MainWindowTest::helpAndExitButtons() {
  WindowRig rig;
  rig.Show();
  QVERIFY(!rig.help.isVisible());
  rig.Click(rig.form.BnHelp);
  QVERIFY(rig.help.isVisible());
  QCOMPARE(rig.help.windowModality(), Qt::NonModal);
  QVERIFY(rig.form.isEnabled());

  // Closing the main window ends the program's event loop, help window or
  // not.
  QTimer give_up;
  give_up.setSingleShot(true);
  connect(&give_up, &QTimer::timeout, qApp, &QCoreApplication::quit);
  give_up.start(10000);
  QTimer::singleShot(0, &rig.form, [&rig] { rig.Click(rig.form.BnExit); });
  QCoreApplication::exec();
  QVERIFY(give_up.isActive());
  QVERIFY(!rig.form.isVisible());
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
