// Numbers that shape the compressed bit stream. Changing any of them makes
// files unreadable by other Brevox versions, so none of them is a setting.
#pragma once

#include <cstdint>

namespace brevox::detail {

// Token alphabet: literals 0..255, then four families of match symbols.
inline constexpr int kSymbolCount = 294;
inline constexpr int kFirstNearShort = 256;  // 256..273: length symbol - 253
inline constexpr int kNearLong = 274;        // length - 21 in 8 bits
inline constexpr int kFirstFarShort = 275;   // 275..292: length symbol - 272
inline constexpr int kFarLong = 293;         // length - 21 in 8 bits

inline constexpr int kMinMatch = 3;
inline constexpr int kMinLongMatch = 21;
inline constexpr int kMaxMatch = 276;
inline constexpr int kFarDistance = 512;  // distances from here on are "far"
inline constexpr int kNearDistanceBits = 9;
inline constexpr int kFarDistanceBits = 13;
inline constexpr int kLongLengthBits = 8;

// Blocks and the history window. Window positions are 1-based: the previous
// block sits at 1..8703, the current one starts at 8704.
inline constexpr int kBlockSize = 8703;
inline constexpr int kBlockStart = kBlockSize + 1;  // 8704
inline constexpr int kMaxDistance = kBlockSize;
inline constexpr int kWindowLast = 3 * kBlockSize;   // 26109
inline constexpr int kIndexedLast = 2 * kBlockSize;  // 17406

// Packed block bytes start at index 1 of the block buffer. A packed length
// is stored in 16 bits, and ordinary data packs to far less than a block's
// raw size, but a block of 8703 literals with 28-bit codes needs 243684
// bits, i.e. a packed length of 30461: the buffer is sized for that worst
// case so the writer can never run off its end.
inline constexpr int kMaxCodeLength = 28;
inline constexpr int kMaxPackedLength = kBlockSize * kMaxCodeLength / 8 + 1;  // 30461
inline constexpr int kBlockBufferSize = kMaxPackedLength + 1;
// The format's first reader unpacks into a buffer of 26110 bytes, packed
// bytes from index 1: a block packed to more than this overruns it.
inline constexpr int kFirstReaderPackedLimit = 26109;

// Adaptive model schedule.
inline constexpr std::uint32_t kFirstRebuildThreshold = 16;
inline constexpr std::uint32_t kThresholdStep = 32768;
inline constexpr std::uint32_t kHalvingLimit = 4096;

}  // namespace brevox::detail
