// A scratch directory for tests that touch the disk, removed afterwards,
// with helpers to write files, set their times and snapshot the contents.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// <windows.h> defines these as macros; the engine's headers use them as names.
#undef far
#undef near
#endif

#include "tests/support/test_data.h"

namespace brevox::detail::test {

class TempDir {
 public:
  TempDir() {
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
      path_ = std::filesystem::temp_directory_path() / ("brevox-test-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(path_, error)) break;
      if (attempt > 100) std::abort();
    }
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Full path of `name` inside the directory, as a string.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  std::string Write(const std::string& name, const Bytes& content) const {
    const std::string full = *this / name;
    WriteFile(full, content);
    return full;
  }
  std::string Write(const std::string& name, const std::string& content) const {
    return Write(name, Bytes(content.begin(), content.end()));
  }

  Bytes Read(const std::string& name) const { return ReadWholeFile(path_ / name); }
  bool Exists(const std::string& name) const {
    std::error_code ignored;
    return std::filesystem::symlink_status(path_ / name, ignored).type() != std::filesystem::file_type::not_found;
  }

  // Names and contents of every entry (directories map to "<dir>").
  std::map<std::string, Bytes> Snapshot() const { return SnapshotOf(path_); }

  // Creates the folders on the way.
  static void WriteFile(const std::filesystem::path& path, const Bytes& content) {
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  }
  static std::map<std::string, Bytes> SnapshotOf(const std::filesystem::path& dir) {
    std::map<std::string, Bytes> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      entries[name] = entry.is_directory() ? Bytes{'<', 'd', 'i', 'r', '>'} : ReadWholeFile(entry.path());
    }
    return entries;
  }

 private:
  std::filesystem::path path_;
};

// Sets a file's last-write time to the given local date and time.
inline void SetLocalMtime(const std::string& path, int year, int month, int day, int hour = 12, int minute = 0,
                          int second = 0) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const auto when = std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&local)));
  std::error_code error;
  std::filesystem::last_write_time(path, when, error);
#ifdef _WIN32
  // The C runtime sets no folder's time on Windows: the system call does.
  if (error) {
    const std::wstring wide = std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
    const HANDLE folder = ::CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const auto ticks = std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10000000>>>(
                           std::chrono::system_clock::from_time_t(std::mktime(&local)).time_since_epoch())
                           .count() +
                       116444736000000000LL;  // 1601 to 1970 in 100 ns
    const FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    ::SetFileTime(folder, nullptr, nullptr, &written);
    ::CloseHandle(folder);
  }
#endif
}

inline std::time_t MtimeOf(const std::string& path) {
  std::error_code ignored;
  const auto when = std::filesystem::last_write_time(path, ignored);
  return std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(when)));
}

// Permission bits of a file's mode; ~0 when it cannot be read.
inline unsigned PermissionsOf(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  return error ? ~0u : static_cast<unsigned>(status.permissions()) & 07777;
}

// Unfinished output files (".brevox-<hex>.tmp") in `dir`.
inline std::vector<std::string> TemporaryFiles(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".brevox-", 0) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace brevox::detail::test
