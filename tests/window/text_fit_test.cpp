// Every caption fits its control and every help line fits the help memo's
// width, with room to spare: a font 5% wider would still fit. CTest runs
// this at device pixel ratios 1 and 2 (QT_SCALE_FACTOR).
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOption>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "tests/window/window_rig.h"

using namespace brevox;

using namespace brevox::detail;
using namespace brevox::detail::test;

namespace {

constexpr double kSpare = 0.05;

// The width a control's style leaves for its caption.
int CaptionRoom(QWidget* control) {
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
  }
  if (auto* box = qobject_cast<QCheckBox*>(control)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
  }
  // A group box's caption starts 8 pixels in; its frame takes the last 2.
  if (qobject_cast<QGroupBox*>(control) != nullptr) return control->width() - 8 - 2;
  // A label reaches from its place to the frame of the box it is in.
  if (qobject_cast<QLabel*>(control) != nullptr) return control->parentWidget()->width() - control->x() - 2;
  return -1;
}

QString Caption(QWidget* control) {
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* box = qobject_cast<QGroupBox*>(control)) return box->title();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  return {};
}

}  // namespace

class TextFitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void captions_data();
  void captions();
  void helpLines_data();
  void helpLines();
};

void TextFitTest::initTestCase() {
  WindowRig rig;
  const double ratio = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble();
  QCOMPARE(rig.form.devicePixelRatioF(), ratio);
  qInfo("device pixel ratio %g", ratio);
}

void TextFitTest::captions_data() {
  QTest::addColumn<QString>("control");
  for (const char* control :
       {"BnOpen", "BnDecode", "CBstandardpw", "CBdeleteorg", "CBdeletebvx", "Cbpw", "BnHelp", "BnExit", "GBpw",
        "Label2", "BnPWOK", "BnPWcancel", "GBpw2", "Label3", "Bncancel2", "BnOK2", "BnClosehelp"}) {
    QTest::newRow(control) << control;
  }
}

void TextFitTest::captions() {
  QFETCH(QString, control);
  WindowRig rig;
  rig.Show();
  QWidget* widget = rig.form.findChild<QWidget*>(control);
  if (widget == nullptr) widget = rig.help.findChild<QWidget*>(control);
  QVERIFY(widget != nullptr);
  const QString caption = Caption(widget);
  QVERIFY(!caption.isEmpty());
  const double advance = QFontMetricsF(widget->font()).horizontalAdvance(caption);
  const int room = CaptionRoom(widget);
  QVERIFY2(advance * (1 + kSpare) <= room,
           qPrintable(QString("\"%1\" needs %2 px of %3").arg(caption).arg(advance, 0, 'f', 1).arg(room)));
  // A label is as wide as its caption.
  if (qobject_cast<QLabel*>(widget) != nullptr) QVERIFY(widget->width() >= advance);
}

void TextFitTest::helpLines_data() {
  QTest::addColumn<int>("line");
  const QStringList lines = HelpLines();
  for (int i = 0; i < lines.size(); ++i) {
    if (!lines[i].isEmpty()) QTest::addRow("line %d", i + 1) << i;
  }
}

void TextFitTest::helpLines() {
  QFETCH(int, line);
  TForm2 help;
  help.show();
  QVERIFY(QTest::qWaitForWindowExposed(&help));
  const QTextBlock block = help.Memo1->document()->findBlockByNumber(line);
  QCOMPARE(block.text(), HelpLines().at(line));
  const double room = help.Memo1->viewport()->width() - 2 * help.Memo1->document()->documentMargin();
  const double advance = QFontMetricsF(help.Memo1->font()).horizontalAdvance(block.text());
  QVERIFY2(advance * (1 + kSpare) <= room, qPrintable(QString("needs %1 px of %2").arg(advance, 0, 'f', 1).arg(room)));
  // And the memo shows it on one line.
  QCOMPARE(block.layout()->lineCount(), 1);
}

QTEST_MAIN(TextFitTest)
#include "text_fit_test.moc"
