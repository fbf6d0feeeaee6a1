#include "container/platform/leftovers.h"

#include <cstdio>
#include <string_view>

namespace brevox::detail {
namespace {

constexpr std::string_view kPrefix = ".brevox-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kDigits = 16;

}  // namespace

std::string TemporaryFileName(std::uint64_t random) {
  char digits[kDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random));
  return std::string(kPrefix) + digits + std::string(kSuffix);
}

bool IsTemporaryFileName(const std::string& name) {
  if (name.size() != kPrefix.size() + kDigits + kSuffix.size()) return false;
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  for (std::size_t i = kPrefix.size(); i < kPrefix.size() + kDigits; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace brevox::detail
