#include "container/platform/system_error.h"

#include <cstring>

namespace brevox::detail {

std::string SystemErrorReason(int err) { return std::strerror(err); }

}  // namespace brevox::detail
