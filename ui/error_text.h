#pragma once

#include <string>

namespace brevox::detail {

// An error's text as the user is shown it: a full stop is added when the
// last character sorts after '.' (so "...directory" gets one, "...!" not).
inline std::string ErrorMessageText(std::string text) {
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace brevox::detail
