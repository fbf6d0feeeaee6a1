// A batch of file operations runs inside the click handler that started it,
// on the user-interface thread. Meanwhile the windows still repaint (at the
// log's progress lines) and show the busy cursor, but take no input: a click
// or key press made during the batch is dropped when the batch ends, never
// handled afterwards. The one exception is the password request, which lets
// the input that is pending at that moment through, in the middle of a
// decompression batch (ProcessPendingEvents).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <chrono>

namespace brevox::detail {

class BusyBatch : public QObject {
 public:
  BusyBatch() = default;
  ~BusyBatch() override;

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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Begin();
  void End();
  // Handles whatever is pending, within a short time limit.
  static void ProcessAll();

  // At most one repaint per interval (zero: at every progress line).
  std::chrono::milliseconds repaint_interval_{25};
  int depth_ = 0;
  bool input_open_ = false;
  QElapsedTimer since_repaint_;
};

}  // namespace brevox::detail
