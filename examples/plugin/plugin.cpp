// A plugin (a shared library loaded by another program) that uses Brevox:
// built with -shared -fPIC against libbrevox.a or -lbrevox.
#include <brevox/brevox.h>

#include <string>
#include <vector>

// Compresses and decompresses a text; 0 when it came back whole.
extern "C" __attribute__((visibility("default"))) int plugin_round_trip() {
  const std::string text(1000, 'p');
  const std::vector<std::uint8_t> data(text.begin(), text.end());
  try {
    return brevox::DecompressMemory(brevox::CompressMemory(data, "plugin.txt", 0)) == data ? 0 : 1;
  } catch (const brevox::Error&) {
    return 2;
  }
}
