// The main window while a batch runs: it repaints and shows the busy cursor
// but takes no input, closing it waits for the batch, and the password
// request still takes the input pending at that moment. And files dropped
// onto the window.
//
// Input "queued meanwhile" is posted while the file-open dialog is open or
// at the start of the batch, so that it waits for the next time the program
// processes events.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <functional>

#include "container/file_operations.h"
#include "tests/window/window_rig.h"

using namespace brevox;

using namespace brevox::detail;
using namespace brevox::detail::test;

namespace {

// Runs `call` the next time the program processes events: within a batch,
// at its start.
void Later(QObject* context, std::function<void()> call) {
  QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

// A left click on `widget`, queued.
void PostClick(QWidget* widget) {
  const QPointF centre = QRectF(widget->rect()).center();
  const QPointF global = widget->mapToGlobal(centre);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QCoreApplication::postEvent(widget, new QMouseEvent(type, centre, global, Qt::LeftButton, buttons, Qt::NoModifier));
  }
}

// A press of the space bar on `widget`, queued.
void PostSpace(QWidget* widget) {
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QCoreApplication::postEvent(widget, new QKeyEvent(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
  }
}

// Drags `files` onto `window` and drops them there; true when the window
// took them.
bool Drop(QWidget* window, const QStringList& files) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& file : files) urls << (file.contains("://") ? QUrl(file) : QUrl::fromLocalFile(file));
  data.setUrls(urls);
  const QPoint where(window->width() / 2, window->height() / 2);
  QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  QApplication::sendEvent(window, &drop);
  return drop.isAccepted();
}

// Calls `on_paint` whenever `widget` is painted.
class PaintWatch : public QObject {
 public:
  PaintWatch(QWidget* widget, std::function<void()> on_paint) : on_paint_(std::move(on_paint)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) on_paint_();
    return false;
  }

 private:
  std::function<void()> on_paint_;
};

QByteArray Decompressed(const Folder& folder, const QString& bvx, const std::string& password = "") {
  PlainSharedState reader;
  reader.SetPassword(password);
  reader.SetDeleteCompressed(false);
  reader.SetTargetDirectory(PathToBytes(folder.Path("out/")));
  QDir().mkpath(folder.Path("out"));
  if (DecompressFile(PathToBytes(folder.Path(bvx)), reader) != std::nullopt) return {};
  return folder.Read("out/" + QFileInfo(bvx).completeBaseName());
}

}  // namespace

class BusyWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void batchRepaintsButTakesNoInput();
  void passwordRequestTakesPendingInput_data();
  void passwordRequestTakesPendingInput();
  void closingWaitsForTheBatch();

  void droppedMixedListRunsBothPathsInOrder();
  void droppedFilesWaitForTheRetypedPassword();
  void droppedBvxSuffixCountsInAnyCase();
  void dropDuringABatchIsRefused();
  void dropsTheWindowRefuses_data();
  void dropsTheWindowRefuses();
};

void BusyWindowTest::batchRepaintsButTakesNoInput() {
  Folder folder;
  folder.Write("a.txt", SampleText("a"));
  folder.Write("b.txt", SampleText("b"));
  WindowRig rig;
  rig.Show();
  rig.form.Busy().SetRepaintInterval(std::chrono::milliseconds(0));
  QSignalSpy exits(rig.form.BnExit, &QAbstractButton::clicked);

  // "Exit Program" is painted again while the batch is still at its first
  // file.
  int paints_mid_batch = 0;
  PaintWatch watch(rig.form.BnExit, [&] {
    if (rig.form.Busy().Running() && !folder.Exists("b.txt.bvx")) ++paints_mid_batch;
  });
  bool running = false;
  Qt::CursorShape cursor = Qt::ArrowCursor;
  rig.prompts.choices = {QStringList{folder.Path("a.txt"), folder.Path("b.txt")}};
  rig.prompts.while_open = [&] {
    Later(&rig.form, [&] {
      running = rig.form.Busy().Running();
      if (const QCursor* shown = QApplication::overrideCursor()) cursor = shown->shape();
      rig.form.BnExit->update();  // uncovered by the closing dialog
      PostClick(rig.form.BnExit);
      PostSpace(rig.form.BnExit);
    });
  };
  rig.Click(rig.form.BnOpen);
  QCoreApplication::processEvents();

  QVERIFY(running);
  QCOMPARE(cursor, Qt::WaitCursor);
  QVERIFY(paints_mid_batch > 0);
  QVERIFY(folder.Exists("a.txt.bvx") && folder.Exists("b.txt.bvx"));
  QCOMPARE(exits.size(), 0);
  QVERIFY(rig.form.isVisible());
  QCOMPARE(QApplication::overrideCursor(), nullptr);
  QVERIFY(!rig.form.Busy().Running());

  // The same input without a batch presses the button (twice: click and
  // Space), which closes the window.
  PostClick(rig.form.BnExit);
  PostSpace(rig.form.BnExit);
  QCoreApplication::processEvents();
  QCOMPARE(exits.size(), 2);
  QVERIFY(!rig.form.isVisible());
}

void BusyWindowTest::passwordRequestTakesPendingInput_data() {
  QTest::addColumn<bool>("request");
  QTest::newRow("a scrambled file first: the request takes the click") << true;
  QTest::newRow("no request: the batch drops the click") << false;
}

// A click on "Delete bvx-file" queued at the start of a decompression batch
// is handled when the password request processes pending input, before the
// batch goes on with the next file.
void BusyWindowTest::passwordRequestTakesPendingInput() {
  QFETCH(bool, request);
  Folder folder;
  folder.Write("s.txt", SampleText("s"));
  CompressForTest(folder.Path("s.txt"), "pw");
  const QByteArray plain = SampleText("p");
  folder.Write("p.txt", plain);
  CompressForTest(folder.Path("p.txt"));
  WindowRig rig;
  rig.Show();
  QStringList files{folder.Path("p.txt.bvx")};
  if (request) files.prepend(folder.Path("s.txt.bvx"));
  rig.prompts.choices = {files};
  rig.prompts.while_open = [&] { Later(&rig.form, [&] { PostClick(rig.form.CBdeletebvx); }); };
  rig.Click(rig.form.BnDecode);
  QCoreApplication::processEvents();

  QCOMPARE(rig.form.GBpw2->isVisible(), request);
  QCOMPARE(folder.Read("p.txt"), plain);
  QCOMPARE(rig.form.CBdeletebvx->isChecked(), !request);
  QCOMPARE(folder.Exists("p.txt.bvx"), request);
}

void BusyWindowTest::closingWaitsForTheBatch() {
  Folder folder;
  const QByteArray a = SampleText("a");
  const QByteArray b = SampleText("b");
  folder.Write("a.txt", a);
  folder.Write("b.txt", b);
  WindowRig rig;
  rig.Show();
  bool closed_at_once = true;
  bool visible_meanwhile = false;
  rig.prompts.choices = {QStringList{folder.Path("a.txt"), folder.Path("b.txt")}};
  rig.prompts.while_open = [&] {
    Later(&rig.form, [&] {
      closed_at_once = rig.form.close();
      visible_meanwhile = rig.form.isVisible();
    });
  };
  rig.Click(rig.form.BnOpen);

  QVERIFY(!closed_at_once);
  QVERIFY(visible_meanwhile);
  QVERIFY(!rig.form.isVisible());  // once the batch was over
  QCOMPARE(QDir(folder.Dir()).entryList(QDir::Files), QStringList({"a.txt.bvx", "b.txt.bvx"}));
  QCOMPARE(Decompressed(folder, "a.txt.bvx"), a);
  QCOMPARE(Decompressed(folder, "b.txt.bvx"), b);
}

void BusyWindowTest::droppedMixedListRunsBothPathsInOrder() {
  Folder folder;
  const QByteArray a = SampleText("a");
  const QByteArray b = SampleText("b");
  const QByteArray c = SampleText("c");
  folder.Write("a.txt", a);
  folder.Write("b.txt", b);
  CompressForTest(folder.Path("b.txt"));
  folder.Write("c.txt", c);
  WindowRig rig;
  rig.Show();
  QDir::setCurrent(QDir::rootPath());

  const QStringList dropped{folder.Path("a.txt"), folder.Path("b.txt.bvx"), folder.Path("c.txt")};
  QVERIFY(Drop(&rig.form, dropped));
  // Handled once the drop has ended.
  QVERIFY(!folder.Exists("a.txt.bvx"));
  QTRY_VERIFY(folder.Exists("c.txt.bvx"));

  QCOMPARE(rig.Log(),
           QStringList({"Compressing... ",
                        QString("a.txt.bvx -> %1%").arg(folder.OneBlockRatio("a.txt.bvx", "a.txt", a.size())),
                        "b.txt decompressed (1 kBytes).", "Compressed file(s) deleted!",
                        QString("c.txt.bvx -> %1%").arg(folder.OneBlockRatio("c.txt.bvx", "c.txt", c.size())),
                        "Original file deleted!"}));
  QCOMPARE(QDir(folder.Dir()).entryList(QDir::Files), QStringList({"a.txt.bvx", "b.txt", "c.txt.bvx"}));
  QCOMPARE(folder.Read("b.txt"), b);
  QCOMPARE(Decompressed(folder, "a.txt.bvx"), a);
  // Each kind became its dialog's selection.
  QCOMPARE(rig.form.OpenDialog1.Files(), QStringList({dropped[0], dropped[2]}));
  QCOMPARE(rig.form.OpenDialog2.Files(), QStringList{dropped[1]});
  QCOMPARE(rig.form.OpenDialog2.FileName(), dropped[1]);
  QCOMPARE(QDir::currentPath(), QDir(folder.Dir()).absolutePath());
  QVERIFY(rig.prompts.requests.empty());
  QVERIFY(rig.prompts.errors.isEmpty());
}

void BusyWindowTest::droppedFilesWaitForTheRetypedPassword() {
  Folder folder;
  const QByteArray a = SampleText("a");
  folder.Write("a.txt", a);
  folder.Write("b.txt", SampleText("b"));
  CompressForTest(folder.Path("b.txt"));
  WindowRig rig;
  rig.Show();
  rig.Click(rig.form.Cbpw);
  QTest::keyClicks(rig.form.Edpw, "pw");

  QVERIFY(Drop(&rig.form, {folder.Path("a.txt"), folder.Path("b.txt.bvx")}));
  QTRY_VERIFY(folder.Exists("b.txt"));  // the compressed file goes on at once
  QVERIFY(rig.form.GBpw->isVisible());
  QCOMPARE(rig.form.focusWidget(), rig.form.Edit1);
  QVERIFY(!folder.Exists("a.txt.bvx"));

  QTest::keyClicks(rig.form.Edit1, "pw");
  rig.Click(rig.form.BnPWOK);
  QVERIFY(!rig.form.GBpw->isVisible());
  QCOMPARE(folder.FlagsByte("a.txt.bvx"), 1);
  QCOMPARE(Decompressed(folder, "a.txt.bvx", "pw"), a);
}

// A ".BVX" copied from Windows is decompressed, not compressed again into
// "B.TXT.BVX.bvx" (the Decompress dialog's exact-case rule is its own).
void BusyWindowTest::droppedBvxSuffixCountsInAnyCase() {
  Folder folder;
  const QByteArray b = SampleText("b");
  folder.Write("b.txt", b);
  CompressForTest(folder.Path("b.txt"));
  QVERIFY(QFile::rename(folder.Path("b.txt.bvx"), folder.Path("B.TXT.BVX")));
  WindowRig rig;
  rig.Show();

  QVERIFY(Drop(&rig.form, {folder.Path("B.TXT.BVX")}));
  QTRY_VERIFY(!folder.Exists("B.TXT.BVX"));
  QCOMPARE(QDir(folder.Dir()).entryList(QDir::Files), QStringList{"b.txt"});
  QCOMPARE(folder.Read("b.txt"), b);
  QCOMPARE(rig.Log(), QStringList({"", "b.txt decompressed (1 kBytes).", "Compressed file(s) deleted!"}));
}

void BusyWindowTest::dropDuringABatchIsRefused() {
  Folder folder;
  folder.Write("a.txt", SampleText("a"));
  folder.Write("x.txt", SampleText("x"));
  folder.Write("y.txt", SampleText("y"));
  WindowRig rig;
  rig.Show();
  bool taken_mid_batch = true;
  rig.prompts.choices = {QStringList{folder.Path("a.txt")}};
  rig.prompts.while_open = [&] {
    Later(&rig.form, [&] {
      taken_mid_batch = Drop(&rig.form, {folder.Path("x.txt")});
      rig.form.FormDropFiles({folder.Path("x.txt")});
    });
  };
  rig.Click(rig.form.BnOpen);
  QCoreApplication::processEvents();
  QVERIFY(!taken_mid_batch);
  QVERIFY(folder.Exists("a.txt.bvx"));
  QVERIFY(!folder.Exists("x.txt.bvx"));

  // Afterwards the same drop is taken; another drop before it is handled
  // is not (it would meet files the first one has already removed).
  QVERIFY(Drop(&rig.form, {folder.Path("x.txt")}));
  QVERIFY(!Drop(&rig.form, {folder.Path("y.txt")}));
  QTRY_VERIFY(folder.Exists("x.txt.bvx"));
  QVERIFY(!folder.Exists("y.txt.bvx"));
}

void BusyWindowTest::dropsTheWindowRefuses_data() {
  QTest::addColumn<QStringList>("files");
  QTest::newRow("a folder") << QStringList{"a.txt", "sub"};
  QTest::newRow("files of two folders") << QStringList{"a.txt", "sub/b.txt"};
  QTest::newRow("a missing file") << QStringList{"a.txt", "missing.txt"};
  QTest::newRow("a web address") << QStringList{"a.txt", "https://example.org/b.txt"};
}

void BusyWindowTest::dropsTheWindowRefuses() {
  QFETCH(QStringList, files);
  Folder folder;
  folder.Write("a.txt", SampleText("a"));
  folder.Write("sub/b.txt", SampleText("b"));
  WindowRig rig;
  rig.Show();
  for (QString& file : files) {
    if (!file.contains("://")) file = folder.Path(file);
  }
  QVERIFY(!Drop(&rig.form, files));
  QCoreApplication::processEvents();
  QVERIFY(!folder.Exists("a.txt.bvx"));
  QCOMPARE(rig.Log(), QStringList({"", ""}));
}

QTEST_MAIN(BusyWindowTest)
#include "busy_window_test.moc"
