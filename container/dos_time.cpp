#include "container/dos_time.h"

#include <cstdio>

#include "container/platform/local_time.h"

namespace brevox::detail {

DosDateTime ToDosDateTime(std::time_t t) {
  std::tm local{};
  if (!ToLocalTime(t, local)) {
    return t < 0 ? kEarliestDosDateTime : kLatestDosDateTime;
  }
  const int year = local.tm_year + 1900;
  if (year < 1980) return kEarliestDosDateTime;
  if (year > 2107) return kLatestDosDateTime;
  const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  // A leap second (tm_sec 60) would overflow the 5-bit field.
  const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  const auto time = static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (seconds / 2));
  return (date << 16) | time;
}

std::time_t FromDosDateTime(DosDateTime dos) {
  std::tm local{};
  local.tm_year = static_cast<int>(dos >> 25) + 1980 - 1900;
  local.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
  local.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
  local.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
  local.tm_min = static_cast<int>((dos >> 5) & 0x3F);
  local.tm_sec = static_cast<int>(dos & 0x1F) * 2;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::string DosDateTimeText(DosDateTime dos) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", (dos >> 25) + 1980, (dos >> 21) & 0x0F,
                (dos >> 16) & 0x1F, (dos >> 11) & 0x1F, (dos >> 5) & 0x3F, (dos & 0x1F) * 2);
  return text;
}

}  // namespace brevox::detail
