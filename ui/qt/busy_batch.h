// Batches on Qt: an application-wide event filter drops input while a batch
// runs, and the override cursor shows that the window is busy.
#pragma once

#include <QObject>

#include "ui/busy_batch.h"

namespace brevox::detail {

class QtBusyBatch : public QObject, public BusyBatch {
 public:
  QtBusyBatch() = default;
  ~QtBusyBatch() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

  void HoldInput() override;
  void ReleaseInput() override;
  void HandleAllButInput() override;
  void HandleAll() override;

 private:
  bool holding_ = false;
};

}  // namespace brevox::detail
