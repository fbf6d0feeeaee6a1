// The system's local time zone.
#pragma once

#include <ctime>

namespace brevox::detail {

// `t` broken down in local time; false when the system cannot tell (a time
// far outside its tables).
bool ToLocalTime(std::time_t t, std::tm& local);

}  // namespace brevox::detail
