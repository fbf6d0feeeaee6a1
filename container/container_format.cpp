#include "container/container_format.h"

namespace brevox::detail {

std::vector<std::uint8_t> EncodeHeader(const ContainerHeader& header) {
  std::vector<std::uint8_t> out(12 + header.name.size());
  out[0] = kMagic[0];
  out[1] = kMagic[1];
  out[2] = header.flags;
  PutLittleEndian32(&out[3], header.original_size);
  PutLittleEndian32(&out[7], header.original_time);
  out[11] = static_cast<std::uint8_t>(header.name.size());
  std::copy(header.name.begin(), header.name.end(), out.begin() + 12);
  return out;
}

std::uint32_t BlockChecksum(const HistoryWindow& window, int n) {
  const std::uint32_t first = window[kBlockStart];
  const std::uint32_t second = window[kBlockStart + 1];
  const std::uint32_t before_last = window[kBlockSize + n - 1];
  const std::uint32_t last = window[kBlockSize + n];
  return (first + (second << 7) + (before_last << 15) + (last << 23)) | 1u;
}

bool IsUnsafeStoredName(const std::string& name) {
  return name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos;
}

}  // namespace brevox::detail
