#include <memory>

#include "block_encoder.h"
#include "container_format.h"
#include "errors.h"
#include "file_operations.h"
#include "file_system.h"
#include "scrambler.h"

namespace brevox {
namespace {

constexpr std::uint64_t kLargestOriginal = 0xFFFFFFFFu;

std::string RatioPercent(std::uint64_t packed, std::uint64_t raw) {
  return std::to_string(packed * 100 / raw) + "%";
}

}  // namespace

FileOutcome CompressFile(const std::string& path, SharedState& state) {
  LogView& log = state.Log();
  log.Show();

  InputFile input(path);
  const FileInfo& info = input.Info();
  if (info.size > kLargestOriginal) {
    throw BrevoxError("Cannot compress " + path + ": files of 4 GiB or more do not fit a .bvx file");
  }
  const auto size = static_cast<std::uint32_t>(info.size);
  if (size == 0) return FileOutcome::kEmptyOriginal;

  const bool scramble = (state.ScrambleFlag & kScrambledFlag) != 0;
  if (scramble && !IsUsableKey(state.Password())) {
    throw BrevoxError("Cannot compress " + path + " with a password: " +
                      (state.Password().empty() ? "no password is set"
                                                : "a password whose length is a multiple of 256 has no usable key"));
  }

  const std::string& name = info.name;
  log.Append(name + " -> " + name + kCompressedSuffix);

  OutputFile output(path + kCompressedSuffix);
  const auto header = EncodeHeader({state.ScrambleFlag, size, info.time, name});
  output.Write(header.data(), header.size());

  auto encoder = std::make_unique<BlockEncoder>();
  encoder->Reset();
  HistoryWindow& window = encoder->Window();
  std::uint64_t bytes_in = 0;
  std::uint64_t bytes_out = 0;
  std::uint64_t shown_percent = 0;
  for (bool first = true;; first = false) {
    const int n = static_cast<int>(input.Read(window.CurrentBlock(), kBlockSize));
    if (n == 0) break;
    bytes_in += static_cast<std::uint64_t>(n);
    if (bytes_in > size) break;  // the file grew; reported below

    std::uint8_t record[kBlockRecordHeaderSize];
    if (first) {
      PutLittleEndian32(record, BlockChecksum(window, n));
      output.Write(record, 4);
    }
    const std::uint32_t packed = encoder->EncodeBlock(n, first);
    PutLittleEndian16(record, static_cast<std::uint32_t>(n));
    PutLittleEndian16(record + 2, packed);
    output.Write(record, kBlockRecordHeaderSize);
    if (scramble) ScrambleBlock(encoder->Buffer(), packed, state.Password());
    output.Write(encoder->PackedBytes(), packed);
    window.ShiftBlock(n);
    bytes_out += packed;

    const std::uint64_t percent = bytes_in * 100 / size;
    if (percent > shown_percent) {
      shown_percent = percent;
      log.ReplaceLast(std::to_string(bytes_in) + " = " + std::to_string(percent) + "%  (-> " +
                      RatioPercent(bytes_out, bytes_in) + ")");
    }
  }
  // The stored size must match the blocks, or the file could not be read back.
  if (bytes_in != size) {
    throw FileError("Cannot compress " + path + ": the file changed while it was read");
  }

  output.Commit();
  log.ReplaceLast(name + kCompressedSuffix + " -> " + RatioPercent(bytes_out, bytes_in));

  if (state.DeleteOriginal()) {
    RemoveFile(path);
    log.Append("Original file deleted!");
  }
  return FileOutcome::kDone;
}

}  // namespace brevox
