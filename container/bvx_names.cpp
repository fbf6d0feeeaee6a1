#include "container/bvx_names.h"

#include <string_view>

namespace brevox::detail {
namespace {

constexpr std::string_view kSuffix = kCompressedSuffix;
constexpr std::string_view kSuffixUpperCase = ".BVX";

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool HasCompressedSuffix(const std::string& name) {
  if (name.size() < kSuffix.size()) return false;
  const std::string_view end = std::string_view(name).substr(name.size() - kSuffix.size());
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    if (AsciiLower(end[i]) != kSuffix[i]) return false;
  }
  return true;
}

std::string WithoutCompressedSuffix(const std::string& name) {
  if (!HasCompressedSuffix(name) || name.size() == kSuffix.size()) return name;
  return name.substr(0, name.size() - kSuffix.size());
}

bool IsCommandLineCompressedPath(const std::string& path) {
  // Positions are 1-based; a match must end at the last or next-to-last
  // character, i.e. start after L - 5.
  const auto ends_near_end = [&path](std::string_view suffix) {
    const std::size_t found = path.find(suffix);
    return found != std::string::npos && found + 1 + 5 > path.size();
  };
  return ends_near_end(kSuffix) || ends_near_end(kSuffixUpperCase);
}

bool IsDialogCompressedPath(const std::string& path) { return path.find(kSuffix) != std::string::npos; }

}  // namespace brevox::detail
