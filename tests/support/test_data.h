// Inputs shared by the tests: the sample files in testdata/ and generated
// byte patterns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace brevox::detail::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The repository's testdata/ folder.
inline std::filesystem::path SampleDir() { return BREVOX_TESTDATA_DIR; }

// A missing sample file fails the test that needs it, naming the file.
inline std::filesystem::path SamplePath(const std::string& name) {
  const std::filesystem::path path = SampleDir() / name;
  if (!std::filesystem::is_regular_file(path)) throw std::runtime_error("missing test data file " + path.string());
  return path;
}

// Every sample file, in name order.
inline std::vector<std::filesystem::path> SampleFiles() {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(SampleDir(), error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  if (files.empty()) throw std::runtime_error("no test data files in " + SampleDir().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The bytes of a file; empty when it cannot be read.
inline Bytes ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes ReadSampleFile(const std::string& name) { return ReadWholeFile(SamplePath(name)); }

// `size` bytes drawn uniformly from the first `alphabet` byte values.
inline Bytes RandomBytes(std::size_t size, unsigned alphabet, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<unsigned> pick(0, alphabet - 1);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(pick(rng));
  return out;
}

inline Bytes RandomText(std::size_t size, const std::string& letters, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(letters[pick(rng)]);
  return out;
}

}  // namespace brevox::detail::test
