// The platform layer's error texts. `err` is the platform's own error
// number: errno on POSIX, GetLastError() on Windows.
#pragma once

#include <string>

namespace brevox::detail {

// The system's text for `err` ("Permission denied").
std::string SystemErrorReason(int err);

// "<action> <path>: <reason>".
inline std::string SystemErrorText(const std::string& action, const std::string& path, int err) {
  return action + " " + path + ": " + SystemErrorReason(err);
}

}  // namespace brevox::detail
