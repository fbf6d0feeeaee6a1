// What a match finder reports for one position.
#pragma once

#include <cstdint>

namespace brevox::detail {

struct Match {
  std::uint16_t length;  // 2 or less: no usable match
  std::uint16_t distance;

  friend bool operator==(const Match&, const Match&) = default;
};

}  // namespace brevox::detail
