// Start-up with the window: the standard key, command-line mode that fails
// and leaves the window its state, and the real program, which needs no
// display when command-line mode succeeds.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "container/file_operations.h"
#include "tests/window/window_rig.h"

using namespace brevox;

using namespace brevox::detail;
using namespace brevox::detail::test;

class StartupWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void standardKey_data();
  void standardKey();
  void standardKeyScramblesWithoutRetyping();
  void commandLineErrorLeavesItsState_data();
  void commandLineErrorLeavesItsState();
  void passwordRequiredAfterCommandLine();
  void keyFileReadErrorSkipsCommandLine();
  void programWithoutDisplay_data();
  void programWithoutDisplay();
};

void StartupWindowTest::standardKey_data() {
  QTest::addColumn<bool>("hasFile");
  QTest::addColumn<QByteArray>("readme");
  QTest::addColumn<bool>("loaded");
  QTest::addColumn<QString>("password");
  QTest::newRow("no file") << false << QByteArray() << false << "";
  QTest::newRow("a key") << true << QByteArray("Key 1\r\nsecond line") << true << "Key 1";
  QTest::newRow("LF line end") << true << QByteArray("secret\nsecond line") << true << "secret";
  QTest::newRow("Windows-1252 bytes") << true << QByteArray("cl\xe9\x80\r\n") << true
                                      << QString::fromUtf8("cl\xc3\xa9\xe2\x82\xac");
  QTest::newRow("one space") << true << QByteArray(" \r\n") << false << " ";
  QTest::newRow("empty first line") << true << QByteArray("\r\nkey") << false << "";
}

void StartupWindowTest::standardKey() {
  QFETCH(bool, hasFile);
  QFETCH(QByteArray, readme);
  QFETCH(bool, loaded);
  QFETCH(QString, password);
  Folder folder;
  if (hasFile) folder.Write("readme.txt", readme);
  WindowRig rig(WindowRig::Start::kLater);
  rig.StartUp(folder.Path("brevox"), {});
  rig.Show();

  QVERIFY(rig.prompts.errors.isEmpty());
  QCOMPARE(rig.form.CBstandardpw->isVisible(), loaded);
  QCOMPARE(rig.form.CBstandardpw->isChecked(), loaded);
  QVERIFY(!rig.form.Cbpw->isChecked());
  QVERIFY(!rig.form.Edpw->isVisible());
  QCOMPARE(rig.form.Edpw->text(), password);
  QCOMPARE(rig.State().ScrambleFlag(), loaded ? 1 : 0);
  QCOMPARE(rig.State().StandardKeyLoaded(), loaded);
  QVERIFY(!rig.form.Memo1->isVisible());
}

void StartupWindowTest::standardKeyScramblesWithoutRetyping() {
  Folder folder;
  folder.Write("readme.txt", "the key\r\n");
  const QByteArray text = SampleText("keyed");
  folder.Write("a.txt", text);
  WindowRig rig(WindowRig::Start::kLater);
  rig.StartUp(folder.Path("brevox"), {});
  rig.Show();
  rig.prompts.choices = {QStringList{folder.Path("a.txt")}};
  rig.Click(rig.form.BnOpen);
  QVERIFY(!rig.form.GBpw->isVisible());
  QCOMPARE(folder.FlagsByte("a.txt.bvx"), 1);
  PlainSharedState reader;
  reader.SetPassword("the key");
  QCOMPARE(DecompressFile(PathToBytes(folder.Path("a.txt.bvx")), reader), std::nullopt);
  QCOMPARE(folder.Read("a.txt"), text);
}

void StartupWindowTest::commandLineErrorLeavesItsState_data() {
  QTest::addColumn<QString>("argument");
  QTest::addColumn<QString>("error");
  QTest::addColumn<QString>("logLine");
  QTest::addColumn<bool>("decompressing");
  QTest::newRow("scrambled file without a key") << "s.txt.bvx"
                                                << "A password is required to decompress %1."
                                                << "%1 is being decompressed..." << true;
  QTest::newRow("folder to compress") << "folder"
                                      << "Cannot open %1: Is a directory."
                                      << "%1 is being compressed..." << false;
}

void StartupWindowTest::commandLineErrorLeavesItsState() {
  QFETCH(QString, argument);
  QFETCH(QString, error);
  QFETCH(QString, logLine);
  QFETCH(bool, decompressing);
  Folder folder;
  folder.Write("s.txt", SampleText("s"));
  CompressForTest(folder.Path("s.txt"), "pw");
  QDir().mkpath(folder.Path("folder"));
  const QString path = folder.Path(argument);
  WindowRig rig(WindowRig::Start::kLater);
  rig.form.CBdeleteorg->setChecked(false);
  rig.form.CBdeletebvx->setChecked(false);

  const StartupResult result = rig.StartUp(folder.Path("brevox"), {path});
  QVERIFY(result.command_line_ran);
  QVERIFY(!result.Finished());
  QCOMPARE(rig.prompts.errors, QStringList{error.arg(path)});
  QCOMPARE(rig.Log(), QStringList({"", "", logLine.arg(path)}));
  QVERIFY(rig.form.Memo1->isVisibleTo(&rig.form));
  QCOMPARE(rig.form.GBpw2->isVisibleTo(&rig.form), decompressing);
  QCOMPARE(rig.State().TargetDirectory(), decompressing ? PathToBytes(folder.Dir()) : std::string());
  QCOMPARE(rig.form.OpenDialog2.FileName(), decompressing ? path : QString());
  QCOMPARE(rig.State().ScrambleFlag(), decompressing ? 1 : 0);
  // Command-line mode turns on the option it needs; the other keeps its
  // value from start-up, where both are on.
  QVERIFY(rig.form.CBdeleteorg->isChecked());
  QVERIFY(rig.form.CBdeletebvx->isChecked());
  QVERIFY(folder.Exists("s.txt.bvx"));
}

void StartupWindowTest::passwordRequiredAfterCommandLine() {
  Folder folder;
  const QByteArray text = SampleText("s");
  folder.Write("s.txt", text);
  CompressForTest(folder.Path("s.txt"), "pw");
  const QString path = folder.Path("s.txt.bvx");
  WindowRig rig(WindowRig::Start::kLater);
  rig.StartUp(folder.Path("brevox"), {path});
  QDir::setCurrent(QDir::rootPath());
  rig.Show();
  QVERIFY(rig.form.GBpw2->isVisible());

  // "OK" finds no dialog selection.
  QTest::keyClicks(rig.form.Edpw2, "pw");
  rig.Click(rig.form.BnOK2);
  QCOMPARE(rig.Log(), QStringList{"Decompressing... "});
  QVERIFY(!folder.Exists("s.txt"));

  // "Decompress" opens with the argument's path.
  rig.prompts.choices = {QStringList{path}};
  rig.Click(rig.form.BnDecode);
  QCOMPARE(rig.prompts.requests.at(0).file_name, path);
  QCOMPARE(rig.prompts.requests.at(0).directory, QFileInfo(path).absolutePath());
  QCOMPARE(rig.Log(), QStringList({"s.txt decompressed (1 kBytes).", "Compressed file(s) deleted!"}));
  QCOMPARE(folder.Read("s.txt"), text);
}

void StartupWindowTest::keyFileReadErrorSkipsCommandLine() {
  Folder folder;
  QDir().mkpath(folder.Path("readme.txt"));
  folder.Write("a.txt", "a");
  WindowRig rig(WindowRig::Start::kLater);
  const StartupResult result = rig.StartUp(folder.Path("brevox"), {folder.Path("a.txt")});
  QVERIFY(!result.command_line_ran);
  QCOMPARE(rig.prompts.errors, QStringList{"Cannot read " + folder.Path("readme.txt") + ": Is a directory."});
  QCOMPARE(rig.Log(), QStringList({"", ""}));
  QVERIFY(folder.Exists("a.txt"));
  QVERIFY(!folder.Exists("a.txt.bvx"));
}

// An X display number that no server has taken: the program finds nobody
// there when it tries to open its window.
static QString UnusedDisplay() {
  for (int number = 58;; ++number) {
    const QString socket = QString("/tmp/.X11-unix/X%1").arg(number);
    const QString lock = QString("/tmp/.X%1-lock").arg(number);
    if (!QFileInfo::exists(socket) && !QFileInfo::exists(lock)) return QString(":%1").arg(number);
  }
}

void StartupWindowTest::programWithoutDisplay_data() {
  QTest::addColumn<QString>("argument");
  QTest::addColumn<QString>("display");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("stderrText");
  QTest::addColumn<QString>("leftBehind");
  const QString usage = "usage: brevox FILE  (FILE.bvx is decompressed, any other file compressed)\n";
  const QString stale = UnusedDisplay();
  QTest::newRow("compresses") << "a.txt"
                              << "" << 0 << ""
                              << "a.txt.bvx";
  QTest::newRow("decompresses") << "b.txt.bvx"
                                << "" << 0 << ""
                                << "b.txt";
  QTest::newRow("empty file") << "empty"
                              << "" << 0 << ""
                              << "empty";
  QTest::newRow("refuses") << "junk.bvx"
                           << "" << 2 << "brevox: This is not a Brevox File\n"
                           << "junk.bvx";
  QTest::newRow("fails") << "missing.txt"
                         << "" << 1 << "brevox: Cannot open %1: No such file or directory.\n"
                         << "";
  QTest::newRow("needs a password") << "s.txt.bvx"
                                    << "" << 1 << "brevox: A password is required to decompress %1.\n"
                                    << "s.txt.bvx";
  QTest::newRow("no file: the window") << ""
                                       << "" << 1
                                       << "brevox: no display for the window (DISPLAY, WAYLAND_DISPLAY and "
                                          "QT_QPA_PLATFORM are unset)\n" +
                                              usage
                                       << "";
  // The window cannot open on a display that is not there; the error is
  // printed all the same, and the program ends without aborting.
  QTest::newRow("fails, display gone") << "missing.txt" << stale << 1
                                       << "brevox: Cannot open %1: No such file or directory.\n"
                                          "brevox: no display for the window (cannot open DISPLAY=" +
                                              stale + ")\n"
                                       << "";
  QTest::newRow("no file, display gone") << "" << stale << 1
                                         << "brevox: no display for the window (cannot open DISPLAY=" + stale + ")\n" +
                                                usage
                                         << "";
}

void StartupWindowTest::programWithoutDisplay() {
  QFETCH(QString, argument);
  QFETCH(QString, display);
  QFETCH(int, exitCode);
  QFETCH(QString, stderrText);
  QFETCH(QString, leftBehind);
  Folder folder;
  folder.Write("a.txt", SampleText("a"));
  folder.Write("b.txt", SampleText("b"));
  CompressForTest(folder.Path("b.txt"));
  folder.Write("s.txt", SampleText("s"));
  CompressForTest(folder.Path("s.txt"), "pw");
  folder.Write("empty", "");
  folder.Write("junk.bvx", "junk");

  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
  if (!display.isEmpty()) environment.insert("DISPLAY", display);
  program.setProcessEnvironment(environment);
  program.setWorkingDirectory(folder.Path(""));
  const QString path = folder.Path(argument);
  program.start(BREVOX_PROGRAM, argument.isEmpty() ? QStringList{} : QStringList{path});
  QVERIFY(program.waitForFinished(60000));
  QCOMPARE(program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(QString::fromUtf8(program.readAllStandardError()), stderrText.replace("%1", path));
  QCOMPARE(program.exitCode(), exitCode);
  if (!leftBehind.isEmpty()) QVERIFY(folder.Exists(leftBehind));
  if (exitCode == 0 && argument != "empty") QVERIFY(!folder.Exists(argument));
}

QTEST_MAIN(StartupWindowTest)
#include "startup_window_test.moc"
