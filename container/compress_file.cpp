#include "container/bvx_writer.h"
#include "container/container_format.h"
#include "container/errors.h"
#include "container/file_operations.h"
#include "container/leftover_files.h"
#include "container/platform/files.h"

namespace brevox::detail {
namespace {

std::string RatioPercent(std::uint64_t packed, std::uint64_t raw) { return std::to_string(packed * 100 / raw) + "%"; }

}  // namespace

FileOutcome CompressFile(const std::string& path, OperationHost& host) {
  OperationLog& log = host.Log();
  log.Show();

  InputFile input(path);
  const FileInfo& info = input.Info();
  if (const auto refusal = CheckOriginalSize(info.size)) {
    if (*refusal == Refusal::kEmpty) return refusal;
    ThrowRefusal(*refusal, Direction::kCompress, path);
  }
  const auto size = static_cast<std::uint32_t>(info.size);

  const std::uint8_t flags = host.ScrambleFlag();
  const TextPolicy& text = host.Text();
  std::string key;
  if ((flags & kScrambledFlag) != 0) key = ScramblingKeyFor(text, host.Password(), path);

  const std::string& name = info.name;
  const std::string output_path = path + kCompressedSuffix;
  // What has the .bvx name now is replaced, unless it holds a version as
  // new as this file or newer; and nothing that takes its place while the
  // file is compressed.
  const ExistingCompressed existing = JudgeExistingCompressed(output_path, text);
  if (const auto refusal = CheckCompressOver(existing, info.time)) {
    log.Append("Existing file " + name + kCompressedSuffix + " is same or newer!");
    return refusal;
  }
  log.Append(name + " -> " + name + kCompressedSuffix);

  const std::vector<std::string> leftovers = RemoveLeftoversOnce(output_path, LeftoverClock());
  OutputFile output(output_path, &info);
  std::uint64_t shown_percent = 0;
  const StreamTotals totals = WriteBvx(input, output, {flags, size, info.time, text.NameToStore(name).bytes}, key,
                                       ContentCheck::kAppend, [&](const StreamTotals& t) {
                                         const std::uint64_t percent = t.bytes_in * 100 / size;
                                         if (percent <= shown_percent) return;
                                         shown_percent = percent;
                                         log.ReplaceLast(std::to_string(t.bytes_in) + " = " + std::to_string(percent) +
                                                         "%  (-> " + RatioPercent(t.bytes_out, t.bytes_in) + ")");
                                       });
  if (const auto refusal = CheckBytesRead(totals, size, input)) {
    ThrowRefusal(*refusal, Direction::kCompress, path);
  }

  output.Commit(ReplaceRule::OnlyJudged(existing.identity));
  log.ReplaceLast(name + kCompressedSuffix + " -> " + RatioPercent(totals.bytes_out, totals.bytes_in));
  if (!leftovers.empty()) host.Notice(LeftoversLine(leftovers.size()));

  if (host.DeleteOriginal()) {
    RemoveSource(path, input);
    log.Append("Original file deleted!");
  }
  return std::nullopt;
}

}  // namespace brevox::detail
