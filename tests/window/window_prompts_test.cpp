// The file-open dialog and the message box: how the real ones are set up,
// and how a form's file-open dialog remembers its selection and moves the
// current directory.
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "tests/window/window_rig.h"

using namespace brevox;

using namespace brevox::detail;
using namespace brevox::detail::test;

class WindowPromptsTest : public QObject {
  Q_OBJECT

 private slots:
  void nameFilters_data();
  void nameFilters();
  void realFileDialog();
  void realErrorBox();
  void openDialogSelection();
  void errorTextGetsAFullStop_data();
  void errorTextGetsAFullStop();
};

void WindowPromptsTest::nameFilters_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("qt");
  QTest::newRow("every file") << "all files|*.*" << QStringList{"all files (*)"};
  QTest::newRow("one extension") << "bvx files|*.bvx" << QStringList{"bvx files (*.bvx)"};
  QTest::newRow("several") << "texts|*.txt;*.md|all|*.*" << QStringList{"texts (*.txt *.md)", "all (*)"};
}

void WindowPromptsTest::nameFilters() {
  QFETCH(QString, filter);
  QFETCH(QStringList, qt);
  QCOMPARE(QtNameFilters(filter), qt);
}

void WindowPromptsTest::realFileDialog() {
  Folder folder;
  const QString file = folder.Write("x.bvx", "x");
  const auto dialog =
      MakeOpenFileDialog(nullptr, {"Decompress", "bvx files|*.bvx", QFileInfo(file).absolutePath(), file});
  QCOMPARE(dialog->windowTitle(), QStringLiteral("Decompress"));
  QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
  QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
  QCOMPARE(dialog->nameFilters(), QStringList{"bvx files (*.bvx)"});
  QCOMPARE(dialog->directory().absolutePath(), QFileInfo(file).absolutePath());
  QCOMPARE(dialog->selectedFiles(), QStringList{file});
}

void WindowPromptsTest::realErrorBox() {
  const auto box = MakeErrorBox(nullptr, "Cannot open x: No such file or directory.");
  QCOMPARE(box->windowTitle(), QStringLiteral("Brevox"));
  QCOMPARE(box->text(), QStringLiteral("Cannot open x: No such file or directory."));
  QCOMPARE(box->icon(), QMessageBox::Critical);
  QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
}

void WindowPromptsTest::openDialogSelection() {
  Folder folder;
  const QString one = folder.Write("d/one", "1");
  const QString two = folder.Write("d/two", "2");
  ScriptedPrompts prompts;
  OpenDialog dialog("title", "all files|*.*");

  prompts.choices = {QStringList{two, one}, kCancel, QStringList{one}};
  QVERIFY(dialog.Execute(prompts, nullptr));
  QCOMPARE(dialog.Files(), QStringList({two, one}));
  QCOMPARE(dialog.FileName(), two);
  QCOMPARE(QDir::currentPath(), QFileInfo(one).absolutePath());

  QDir::setCurrent(folder.Path(""));
  QVERIFY(!dialog.Execute(prompts, nullptr));
  QVERIFY(dialog.Files().isEmpty());
  QCOMPARE(dialog.FileName(), two);
  QCOMPARE(prompts.requests.at(1).file_name, two);
  QCOMPARE(prompts.requests.at(1).directory, QFileInfo(two).absolutePath());
  QCOMPARE(QDir::currentPath(), QDir(folder.Path("")).absolutePath());

  // A bare file name opens in the current directory.
  dialog.SetFileName("bare.txt");
  QVERIFY(dialog.Execute(prompts, nullptr));
  QCOMPARE(prompts.requests.at(2).directory, QDir(folder.Path("")).absolutePath());
  QCOMPARE(prompts.requests.at(2).file_name, QStringLiteral("bare.txt"));
}

void WindowPromptsTest::errorTextGetsAFullStop_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("shown");
  QTest::newRow("ends in a letter") << "missing"
                                    << "Cannot open %1: No such file or directory.";
  QTest::newRow("non-ASCII path") << QString::fromUtf8("m\xc3\xa4rz") << "Cannot open %1: No such file or directory.";
}

void WindowPromptsTest::errorTextGetsAFullStop() {
  QFETCH(QString, path);
  QFETCH(QString, shown);
  Folder folder;
  WindowRig rig;
  rig.Show();
  rig.prompts.choices = {QStringList{folder.Path(path)}};
  rig.Click(rig.form.BnOpen);
  QCOMPARE(rig.prompts.errors, QStringList{shown.arg(folder.Path(path))});
}

QTEST_MAIN(WindowPromptsTest)
#include "window_prompts_test.moc"
