#include "container/platform/processor_time.h"

#include <time.h>

namespace brevox::detail {

double ThreadProcessorSeconds() {
  timespec now{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

}  // namespace brevox::detail
