#include "container/errors.h"

#include <cstring>

namespace brevox {

std::string SystemErrorText(const std::string& action, const std::string& path, int err) {
  return action + " " + path + ": " + std::strerror(err);
}

}  // namespace brevox
