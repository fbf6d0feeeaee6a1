// A batch of file operations runs inside the click handler that started it,
// on the user-interface thread. Meanwhile the windows still repaint (at the
// log's progress lines) and show the busy cursor, but take no input: a click
// or key press made during the batch is dropped when the batch ends, never
// handled afterwards. The one exception is the password request, which lets
// the input that is pending at that moment through, in the middle of a
// decompression batch (ProcessPendingEvents).
//
// The rules are kept here; a toolkit's part holds input back, repaints and
// handles what is pending.
#pragma once

#include <chrono>
#include <optional>

namespace brevox::detail {

class BusyBatch {
 public:
  BusyBatch() = default;
  virtual ~BusyBatch() = default;

  BusyBatch(const BusyBatch&) = delete;
  BusyBatch& operator=(const BusyBatch&) = delete;

  // Marks one batch, from its first file operation to the end of its last.
  // Batches nest: the password request may run a click handler that starts
  // another one.
  class Scope {
   public:
    explicit Scope(BusyBatch& busy);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    BusyBatch& busy_;
    bool input_was_open_;
  };

  bool Running() const { return depth_ > 0; }

  void SetRepaintInterval(std::chrono::milliseconds interval) { repaint_interval_ = interval; }

  // Called at every line the log shows: while a batch runs, lets the windows
  // repaint (window-system events other than input, timers, posted events).
  // Input stays queued.
  void Repaint();

  // Handles every pending event, input included, even while a batch runs.
  void ProcessPendingEvents();

 protected:
  // True while input is to be dropped: a batch runs, outside the password
  // request's processing.
  bool InputHeld() const { return depth_ > 0 && !input_open_; }

  // Start and end of the outermost batch: the busy cursor, and input held
  // back from then on.
  virtual void HoldInput() = 0;
  virtual void ReleaseInput() = 0;
  // Handles what is pending apart from input.
  virtual void HandleAllButInput() = 0;
  // Handles whatever is pending, within a short time limit; input only
  // where InputHeld() is false, else it is dropped.
  virtual void HandleAll() = 0;

 private:
  void Begin();
  void End();

  // At most one repaint per interval (zero: at every progress line).
  std::chrono::milliseconds repaint_interval_{25};
  int depth_ = 0;
  bool input_open_ = false;
  std::optional<std::chrono::steady_clock::time_point> last_repaint_;
};

}  // namespace brevox::detail
