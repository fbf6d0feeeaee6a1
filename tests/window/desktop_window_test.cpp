// The two windows as a desktop user meets them: their client sizes and
// margins, their icon, and Enter on a focused button.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tests/window/window_rig.h"

using namespace brevox;

using namespace brevox::detail;
using namespace brevox::detail::test;

class DesktopWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void clientSizes_data();
  void clientSizes();
  void icon();
  void enterPressesTheFocusedButton_data();
  void enterPressesTheFocusedButton();
  void enterElsewherePressesNothing();
};

// Right and bottom edge of the window's lowest, rightmost visible control.
static QPoint FarCorner(QWidget* window) {
  QPoint corner;
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isVisibleTo(window)) continue;
    corner.setX(std::max(corner.x(), child->geometry().right() + 1));
    corner.setY(std::max(corner.y(), child->geometry().bottom() + 1));
  }
  return corner;
}

void DesktopWindowTest::clientSizes_data() {
  QTest::addColumn<bool>("help");
  QTest::addColumn<QSize>("clientSize");
  QTest::addColumn<int>("rightMargin");
  QTest::addColumn<int>("bottomMargin");
  // Outer size less a 4-pixel border on each side and a 19-pixel caption.
  QTest::newRow("main window, 363 x 206 outside") << false << QSize(355, 179) << 10 << 14;
  QTest::newRow("help window, 542 x 522 outside") << true << QSize(534, 495) << 13 << 14;
}

void DesktopWindowTest::clientSizes() {
  QFETCH(bool, help);
  QFETCH(QSize, clientSize);
  QFETCH(int, rightMargin);
  QFETCH(int, bottomMargin);
  WindowRig rig;
  rig.Show();
  QWidget* window = help ? static_cast<QWidget*>(&rig.help) : &rig.form;
  if (help) rig.Click(rig.form.BnHelp);
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QCOMPARE(window->size(), clientSize);
  const QPoint corner = FarCorner(window);
  QCOMPARE(window->width() - corner.x(), rightMargin);
  QCOMPARE(window->height() - corner.y(), bottomMargin);
}

void DesktopWindowTest::icon() {
  WindowRig rig;
  for (QWidget* window : {static_cast<QWidget*>(&rig.form), static_cast<QWidget*>(&rig.help)}) {
    const QImage image = window->windowIcon().pixmap(QSize(32, 32)).toImage();
    QVERIFY2(!image.isNull(), qPrintable(window->objectName()));
    // Drawn, not blank: the page's outline is dark.
    bool dark = false;
    for (int y = 0; y < image.height() && !dark; ++y) {
      for (int x = 0; x < image.width() && !dark; ++x)
        dark = qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 100;
    }
    QVERIFY2(dark, qPrintable(window->objectName()));
  }
}

void DesktopWindowTest::enterPressesTheFocusedButton_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("key");
  for (const char* button :
       {"BnOpen", "BnDecode", "BnHelp", "BnExit", "BnPWOK", "BnPWcancel", "BnOK2", "Bncancel2", "BnClosehelp"}) {
    QTest::addRow("%s, Return", button) << button << int(Qt::Key_Return);
    QTest::addRow("%s, keypad Enter", button) << button << int(Qt::Key_Enter);
  }
}

// The key goes to the window, which hands it to the control with the focus.
void DesktopWindowTest::enterPressesTheFocusedButton() {
  QFETCH(QString, button);
  QFETCH(int, key);
  WindowRig rig;
  rig.Show();
  rig.prompts.choices = {kCancel};
  const bool in_help = button == "BnClosehelp";
  if (in_help) rig.Click(rig.form.BnHelp);
  if (button.startsWith("BnPW")) rig.form.GBpw->show();
  if (button == "BnOK2" || button == "Bncancel2") rig.form.GBpw2->show();
  QWidget* window = in_help ? static_cast<QWidget*>(&rig.help) : &rig.form;
  auto* pressed = window->findChild<QPushButton*>(button);
  QVERIFY(pressed != nullptr);
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window));
  pressed->setFocus();
  QCOMPARE(QApplication::focusWidget(), pressed);
  QSignalSpy clicks(pressed, &QAbstractButton::clicked);

  const auto modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
  QTest::keyClick(window->windowHandle(), Qt::Key(key), modifiers);
  QCOMPARE(clicks.size(), 1);
  QVERIFY(!pressed->isDefault());

  // What its handler does.
  if (button == "BnOpen" || button == "BnDecode") {
    QCOMPARE(rig.prompts.requests.size(), std::size_t{1});
  } else if (button == "BnHelp") {
    QVERIFY(rig.help.isVisible());
  } else if (button == "BnExit") {
    QVERIFY(!rig.form.isVisible());
  } else if (button == "BnPWOK") {
    QVERIFY(!rig.form.GBpw->isVisible());  // the retyped password (none) matches
    QCOMPARE(rig.State().ScrambleFlag(), 1);
  } else if (button == "BnPWcancel") {
    QVERIFY(!rig.form.GBpw->isVisible());
  } else if (button == "BnOK2") {
    QCOMPARE(rig.Log(), QStringList{"Decompressing... "});
  } else if (button == "Bncancel2") {
    QVERIFY(!rig.form.GBpw2->isVisible());
  } else if (button == "BnClosehelp") {
    QVERIFY(!rig.help.isVisible());
  }
}

// No button is a default button: Enter in an edit or on a check box presses
// nothing.
void DesktopWindowTest::enterElsewherePressesNothing() {
  WindowRig rig;
  rig.Show();
  rig.form.GBpw2->show();
  rig.form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&rig.form));
  QSignalSpy ok(rig.form.BnOK2, &QAbstractButton::clicked);
  QSignalSpy cancel(rig.form.Bncancel2, &QAbstractButton::clicked);
  for (QWidget* focus : {static_cast<QWidget*>(rig.form.Edpw2), static_cast<QWidget*>(rig.form.Cbpw)}) {
    focus->setFocus();
    QCOMPARE(QApplication::focusWidget(), focus);
    QTest::keyClick(rig.form.windowHandle(), Qt::Key_Return);
  }
  QCOMPARE(ok.size() + cancel.size(), 0);
  QVERIFY(!rig.form.Cbpw->isChecked());
  QVERIFY(rig.form.GBpw2->isVisible());
}

QTEST_MAIN(DesktopWindowTest)
#include "desktop_window_test.moc"
