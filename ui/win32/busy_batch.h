// Batches on Win32: while one runs, only paint, sent and posted messages
// are handled; the input queue is left alone, and what it holds when the
// batch ends is dropped. The wait cursor shows meanwhile.
#pragma once

#include <windows.h>

#include "ui/busy_batch.h"

namespace brevox::detail {

class Win32BusyBatch : public BusyBatch {
 public:
  // The cursor a window shows while the mouse is over it (WM_SETCURSOR).
  bool SetBusyCursor() const;

 protected:
  void HoldInput() override;
  void ReleaseInput() override;
  void HandleAllButInput() override;
  void HandleAll() override;

 private:
  HCURSOR cursor_before_ = nullptr;
};

// True for the messages a person's mouse, keys and pen put into the input
// queue.
bool IsInputMessage(UINT message);

// Handles one message as the program's message loop does.
void DispatchWindowMessage(MSG& message);

}  // namespace brevox::detail
