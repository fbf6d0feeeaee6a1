// Compresses a text in memory, reads the header back and decompresses it.
#include <brevox/brevox.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

int main() {
  const std::string text = "Brevox library example. Brevox library example. Brevox library example.";
  const std::vector<std::uint8_t> data(text.begin(), text.end());
  try {
    const auto packed = brevox::CompressMemory(data, "example.txt", std::time(nullptr));
    const brevox::FileHeader header = brevox::ReadHeader(packed);
    const auto unpacked = brevox::DecompressMemory(packed);
    std::printf("%s: %u bytes -> %zu bytes, round trip %s\n", header.name.c_str(), header.size, packed.size(),
                unpacked == data ? "ok" : "FAILED");
    return unpacked == data ? 0 : 1;
  } catch (const brevox::Error& e) {
    std::fprintf(stderr, "example: %s\n", e.what());
    return 1;
  }
}
