// A push button that Enter (or Return) presses when it has the keyboard
// focus, as Space does, which is what desktop users expect. It never becomes
// a default button: Enter in any other control presses nothing.
#pragma once

#include <QKeyEvent>
#include <QPushButton>

namespace brevox::detail {

class PushButton : public QPushButton {
 public:
  PushButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setAutoDefault(false);
    setDefault(false);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter && plain) {
      if (!event->isAutoRepeat()) click();
      event->accept();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

}  // namespace brevox::detail
