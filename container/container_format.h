// The .bvx file: a header, the check value of the first block, then block
// records up to the end of the file. All integers are little-endian.
//
//   0   2  magic "Br"
//   2   1  flags (bit 0: blocks are scrambled)
//   3   4  original size (low 32 bits)
//   7   4  original last-write time, DOS date-time
//  11   1  name length N
//  12   N  original name, no directory, no terminator
//  12+N 4  check value of the first block
// then per block: raw length (2), packed length P (2), P packed bytes.
//
// A writer may end the file with a content check record: raw length 0,
// packed length 12, the packed bytes "XH64" and the XXH64 (seed 0) of the
// whole original, little-endian, scrambled like a block when the blocks
// are. A reader that does not know it decodes nothing for a raw length of
// 0 and still recreates the original exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "container/bvx_names.h"
#include "container/dos_time.h"
#include "engine/history_window.h"

namespace brevox::detail {

inline constexpr std::uint8_t kMagic[2] = {'B', 'r'};
inline constexpr std::uint8_t kScrambledFlag = 0x01;
inline constexpr std::size_t kSizeOffset = 3;  // of the original's size in the header
inline constexpr std::size_t kMaxNameLength = 255;
inline constexpr std::size_t kBlockRecordHeaderSize = 4;
inline constexpr std::uint32_t kContentCheckLength = 12;
inline constexpr std::uint8_t kContentCheckTag[4] = {'X', 'H', '6', '4'};

struct ContainerHeader {
  std::uint8_t flags;
  std::uint32_t original_size;
  DosDateTime original_time;
  std::string name;
};

// Header bytes up to and including the name (the check value follows later).
std::vector<std::uint8_t> EncodeHeader(const ContainerHeader& header);

// Check value over the first block, read from the window where the block
// starts at 8704: B[0] + 128*B[1] + 32768*B[n-2] + 8388608*B[n-1], added in
// 32 bits, then OR 1. For a one-byte block B[1] and B[n-2] are the window's
// (zero) neighbours of the block.
std::uint32_t BlockChecksum(const HistoryWindow& window, int n);

// A stored name that could step outside the target directory or is not a
// plain name at all: empty, ".", "..", or holding '/' or NUL.
bool IsUnsafeStoredName(const std::string& name);

inline void PutLittleEndian16(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutLittleEndian32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void PutLittleEndian64(std::uint8_t* out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint64_t GetLittleEndian64(const std::uint8_t* in) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | in[i];
  return value;
}

inline std::uint32_t GetLittleEndian16(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0] | (in[1] << 8));
}

inline std::uint32_t GetLittleEndian32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
         (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

}  // namespace brevox::detail
