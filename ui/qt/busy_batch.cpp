#include "ui/qt/busy_batch.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>

namespace brevox::detail {
namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop: return true;
    default: return false;
  }
}

// Long enough to take in everything queued, short enough never to be felt.
constexpr int kProcessAllMilliseconds = 100;

}  // namespace

QtBusyBatch::~QtBusyBatch() {
  if (holding_) ReleaseInput();
}

void QtBusyBatch::HoldInput() {
  holding_ = true;
  QCoreApplication::instance()->installEventFilter(this);
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtBusyBatch::ReleaseInput() {
  holding_ = false;
  QCoreApplication::instance()->removeEventFilter(this);
  QApplication::restoreOverrideCursor();
}

void QtBusyBatch::HandleAllButInput() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void QtBusyBatch::HandleAll() { QCoreApplication::processEvents(QEventLoop::AllEvents, kProcessAllMilliseconds); }

bool QtBusyBatch::eventFilter(QObject* watched, QEvent* event) {
  if (InputHeld() && IsInput(event->type())) {
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace brevox::detail
