#include "engine/hash_keys.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <random>

namespace brevox::detail {
namespace {

std::uint64_t SplitMix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// The system's own source where the library knows one: the default one
// first asks the processor what it has, which on a virtual machine costs
// as much as compressing a small file. Where random_device has no entropy
// source it may be deterministic; the clock then still makes the seed
// differ from run to run.
std::uint64_t ProcessSeed() {
  static const std::uint64_t seed = [] {
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    auto draw = [now](std::random_device& device) { return (std::uint64_t{device()} << 32 | device()) ^ now; };
    try {
      std::random_device device("getentropy");
      return draw(device);
    } catch (const std::exception&) {
      std::random_device device;
      return draw(device);
    }
  }();
  return seed;
}

}  // namespace

HashKeys HashKeys::FromSeed(std::uint64_t seed) {
  HashKeys keys = MultipliersFromSeed(seed);
  keys.DrawByteWords();
  return keys;
}

HashKeys HashKeys::MultipliersFromSeed(std::uint64_t seed) {
  HashKeys keys{};
  std::uint64_t state = seed;
  keys.short_multiplier = static_cast<std::uint32_t>(SplitMix64(state)) | 1u;
  keys.long_multiplier = SplitMix64(state) | 1u;
  keys.wide_multiplier = SplitMix64(state) | 1u;
  keys.words_state = state;
  keys.words_drawn = false;
  return keys;
}

void HashKeys::DrawByteWords() {
  if (words_drawn) return;
  for (std::uint64_t& word : byte_words) word = SplitMix64(words_state);
  words_drawn = true;
}

HashKeys HashKeys::Draw() {
  HashKeys keys = DrawLazily();
  keys.DrawByteWords();
  return keys;
}

HashKeys HashKeys::DrawLazily() {
  static std::atomic<std::uint64_t> draws{0};
  std::uint64_t state = ProcessSeed() + draws.fetch_add(1, std::memory_order_relaxed);
  return MultipliersFromSeed(SplitMix64(state));
}

HashKeys HashKeys::Fixed() {
  HashKeys keys{};
  std::uint64_t state = 0;
  for (std::uint64_t& word : keys.byte_words) word = SplitMix64(state);
  keys.short_multiplier = 0x9E3779B1u;
  keys.long_multiplier = 0x9E3779B97F4A7C15u;
  keys.wide_multiplier = 0xC2B2AE3D27D4EB4Fu;
  return keys;
}

}  // namespace brevox::detail
