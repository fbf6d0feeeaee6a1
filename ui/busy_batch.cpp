#include "ui/busy_batch.h"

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

BusyBatch::~BusyBatch() {
  if (depth_ > 0) {
    QCoreApplication::instance()->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
  }
}

// A batch started from input that the password request let through takes
// no input either.
BusyBatch::Scope::Scope(BusyBatch& busy) : busy_(busy), input_was_open_(busy.input_open_) {
  busy_.input_open_ = false;
  busy_.Begin();
}

BusyBatch::Scope::~Scope() {
  busy_.End();
  busy_.input_open_ = input_was_open_;
}

void BusyBatch::Begin() {
  if (depth_++ > 0) return;
  QCoreApplication::instance()->installEventFilter(this);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // What the closed file dialog uncovered is drawn before the first file.
  since_repaint_.invalidate();
  Repaint();
}

void BusyBatch::End() {
  if (depth_ == 1) {
    // Input that arrived during the batch is taken in now, while the filter
    // still drops it.
    ProcessAll();
    QCoreApplication::instance()->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
  }
  --depth_;
}

void BusyBatch::Repaint() {
  if (depth_ == 0) return;
  if (since_repaint_.isValid() && std::chrono::milliseconds(since_repaint_.elapsed()) < repaint_interval_) return;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  since_repaint_.start();
}

void BusyBatch::ProcessPendingEvents() {
  const bool was_open = input_open_;
  input_open_ = true;
  ProcessAll();
  input_open_ = was_open;
}

void BusyBatch::ProcessAll() { QCoreApplication::processEvents(QEventLoop::AllEvents, kProcessAllMilliseconds); }

bool BusyBatch::eventFilter(QObject* watched, QEvent* event) {
  if (depth_ > 0 && !input_open_ && IsInput(event->type())) {
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace brevox::detail
