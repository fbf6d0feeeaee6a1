// FAT ("DOS") date-times: local time packed into 32 bits, date in the high
// half (year-1980:7, month:4, day:5), time in the low half (hour:5,
// minute:6, seconds/2:5). Resolution is two seconds.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace brevox::detail {

using DosDateTime = std::uint32_t;

inline constexpr DosDateTime kEarliestDosDateTime = 0x00210000;  // 1980-01-01 00:00:00
inline constexpr DosDateTime kLatestDosDateTime = 0xFF9FBF7D;    // 2107-12-31 23:59:58

// Local time of `t`; times the format cannot hold become the nearest one it
// can (before 1980: the earliest, after 2107: the latest).
DosDateTime ToDosDateTime(std::time_t t);

// The instant a DOS date-time names in local time. Out-of-range fields (as a
// damaged file may hold) are normalised the way mktime does.
std::time_t FromDosDateTime(DosDateTime dos);

// "2100-01-01 00:00:00": the fields as stored, out-of-range ones as they are.
std::string DosDateTimeText(DosDateTime dos);

}  // namespace brevox::detail
