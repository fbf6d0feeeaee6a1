#include "ui/busy_batch.h"

namespace brevox::detail {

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
  HoldInput();
  // What the closed file dialog uncovered is drawn before the first file.
  last_repaint_.reset();
  Repaint();
}

void BusyBatch::End() {
  if (depth_ == 1) {
    // Input that arrived during the batch is taken in now, and dropped.
    HandleAll();
    ReleaseInput();
  }
  --depth_;
}

void BusyBatch::Repaint() {
  if (depth_ == 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (last_repaint_ && now - *last_repaint_ < repaint_interval_) return;
  HandleAllButInput();
  last_repaint_ = std::chrono::steady_clock::now();
}

void BusyBatch::ProcessPendingEvents() {
  const bool was_open = input_open_;
  input_open_ = true;
  HandleAll();
  input_open_ = was_open;
}

}  // namespace brevox::detail
