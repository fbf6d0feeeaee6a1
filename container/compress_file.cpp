#include "bvx_writer.h"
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

  const std::string password = state.Password();
  if ((state.ScrambleFlag & kScrambledFlag) != 0 && !IsUsableKey(password)) {
    throw BrevoxError("Cannot compress " + path + " with a password: " +
                      (password.empty() ? "no password is set"
                                        : "a password whose length is a multiple of 256 has no usable key"));
  }

  const std::string& name = info.name;
  log.Append(name + " -> " + name + kCompressedSuffix);

  OutputFile output(path + kCompressedSuffix, input.Info().permissions);
  std::uint64_t shown_percent = 0;
  const StreamTotals totals = CompressStream(
      input, output, {state.ScrambleFlag, size, info.time, name}, password,
      [&](const StreamTotals& t) {
        const std::uint64_t percent = t.bytes_in * 100 / size;
        if (percent <= shown_percent) return;
        shown_percent = percent;
        log.ReplaceLast(std::to_string(t.bytes_in) + " = " + std::to_string(percent) + "%  (-> " +
                        RatioPercent(t.bytes_out, t.bytes_in) + ")");
      });
  // The stored size must match the blocks, or the file could not be read back.
  if (totals.bytes_in != size) {
    throw FileError("Cannot compress " + path + ": the file changed while it was read");
  }

  output.Commit();
  log.ReplaceLast(name + kCompressedSuffix + " -> " + RatioPercent(totals.bytes_out, totals.bytes_in));

  if (state.DeleteOriginal()) {
    RemoveFile(path);
    log.Append("Original file deleted!");
  }
  return FileOutcome::kDone;
}

}  // namespace brevox
