// Inputs shared by the round-trip tests: the sample corpus and generated
// byte patterns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace brevox::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline std::filesystem::path CorpusDir() { return BREVOX_CORPUS_DIR; }

// Takes regular files directly in the folder, without descending into subfolders.
inline std::vector<std::filesystem::path> CorpusFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(CorpusDir())) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes each run visit the files in the same
  // sequence.
  std::sort(files.begin(), files.end());
  return files;
}

// Binary mode keeps CR LF pairs and byte 26 intact on Windows. A file that cannot be opened yields
// an empty result, not an error.
inline Bytes ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `size` bytes drawn uniformly from the first `alphabet` byte values.
inline Bytes RandomBytes(std::size_t size, unsigned alphabet, std::uint32_t seed) {
  std::mt19937 rng(seed);
  // Both bounds are inclusive, so `alphabet` must be from 1 to 256: 256 draws 0 to 255, while 0
  // would wrap the upper bound.
  std::uniform_int_distribution<unsigned> pick(0, alphabet - 1);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(pick(rng));
  return out;
}

// `letters` must not be empty. A repeated letter is drawn more often: "aab" gives 'a' about two
// times in three.
inline Bytes RandomText(std::size_t size, const std::string& letters, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(letters[pick(rng)]);
  return out;
}

}  // namespace brevox::testing
