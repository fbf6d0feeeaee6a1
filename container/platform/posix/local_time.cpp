#include "container/platform/local_time.h"

namespace brevox::detail {

bool ToLocalTime(std::time_t t, std::tm& local) { return localtime_r(&t, &local) != nullptr; }

}  // namespace brevox::detail
