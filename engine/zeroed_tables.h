// Tables that start zero without being written: a small file touches only
// the pages it reaches (each first touch of a page is a fault, slow on
// virtual machines), where zeroing the tables would touch them all.
//
// calloc skips the clearing for blocks it maps afresh from the system,
// which the C library does for blocks of 128 KiB or more (glibc's default
// threshold); a smaller block would come from the heap and be cleared. So
// the block is never smaller than that: the pages past the tables are never
// touched. T must be an implicit-lifetime type (plain arrays and records):
// calloc's zero bytes are then its values.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace brevox::detail {

struct FreeZeroedTables {
  void operator()(void* tables) const { std::free(tables); }
};

template <class T>
using ZeroedTables = std::unique_ptr<T, FreeZeroedTables>;

inline constexpr std::size_t kFreshPagesBlock = std::size_t{128} << 10;

template <class T>
ZeroedTables<T> AllocateZeroedTables() {
  void* memory = std::calloc(1, std::max(sizeof(T), kFreshPagesBlock));
  if (memory == nullptr) throw std::bad_alloc();
  return ZeroedTables<T>(static_cast<T*>(memory));
}

// A copy, for objects that hold such tables and are copied.
template <class T>
ZeroedTables<T> CopyZeroedTables(const T& from) {
  ZeroedTables<T> copy = AllocateZeroedTables<T>();
  std::memcpy(static_cast<void*>(copy.get()), &from, sizeof(T));
  return copy;
}

}  // namespace brevox::detail
