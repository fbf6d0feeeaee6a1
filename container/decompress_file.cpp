#include <ctime>
#include <optional>
#include <vector>

#include "container/bvx_reader.h"
#include "container/container_format.h"
#include "container/errors.h"
#include "container/file_operations.h"
#include "container/leftover_files.h"
#include "container/platform/files.h"
#include "container/platform/paths.h"

namespace brevox::detail {

FileOutcome DecompressFile(const std::string& path, OperationHost& host) {
  OperationLog& log = host.Log();
  log.Show();

  InputFile input(path);
  BvxReader reader(input, path);
  const OpenedBvx opened = OpenBvx(reader, host.Text(), [&host](std::uint8_t flags) {
    host.SetScrambleFlag(flags);
    return host.Password();
  });
  if (opened.refusal == Refusal::kNotCompressed) {
    log.Append("This is not a Brevox File");
    return opened.refusal;
  }
  if (opened.refusal == Refusal::kNoPassword) {
    try {
      host.RequestPassword();
    } catch (const PasswordRequestError&) {
      ThrowRefusal(*opened.refusal, Direction::kDecompress, path);
    }
    return opened.refusal;
  }
  if (opened.refusal) ThrowRefusal(*opened.refusal, Direction::kDecompress, path);

  const ContainerHeader& header = opened.header;
  const std::string& name = header.name;
  if (!IsUsableFileName(name)) ThrowRefusal(Refusal::kNameUnusableHere, Direction::kDecompress, path);
  const std::string target = host.TargetDirectory() + name;
  const std::optional<FileInfo> existing = FindFile(target);
  if (existing) {
    const auto refusal = CheckRestoreOver(existing->time, header.original_time, std::time(nullptr), true);
    if (refusal == Refusal::kFutureTime) {
      log.Append("Existing file " + name + " kept: " + BaseName(path) + " claims a time in the future!");
      return refusal;
    }
    if (refusal) {
      log.Append("Existing file " + name + " is same or newer!");
      return refusal;
    }
  }
  // An older file there is replaced, but nothing that takes its place
  // while the original is restored.
  const std::optional<FileIdentity> replaced = existing ? std::optional(existing->identity) : std::nullopt;
  if (SameFile(target, path)) ThrowRefusal(Refusal::kWouldReplaceItself, Direction::kDecompress, path);
  log.ReplaceLast("Decompressing File: " + name);

  std::optional<OutputFile> output;
  std::vector<std::string> leftovers;
  std::uint64_t shown_percent = 0;
  const auto refusal = DecodeAllBlocks(
      reader, opened.keys,
      [&]() -> ByteSink& {
        leftovers = RemoveLeftoversOnce(target, LeftoverClock());
        return output.emplace(target, &input.Info());
      },
      [&](std::uint64_t bytes_out) {
        const std::uint64_t percent = bytes_out * 100 / header.original_size;
        if (percent <= shown_percent) return;
        shown_percent = percent;
        log.ReplaceLast(std::to_string(bytes_out) + " = " + std::to_string(percent) + " %");
      });
  if (refusal == Refusal::kChecksumMismatch) {
    host.Beep();
    log.Append("Checksum ERROR");
    return refusal;
  }

  // Written to in place while it was read: what was decoded may mix two
  // versions, and a file without a content check cannot tell.
  if (input.WrittenToSinceOpened()) {
    ThrowRefusal(Refusal::kChangedWhileRead, Direction::kDecompress, path);
  }
  output->SetModified(header.original_time);
  output->Commit(ReplaceRule::OnlyJudged(replaced));
  log.ReplaceLast(name + " decompressed (" + std::to_string(reader.BytesOut() / 1024 + 1) + " kBytes).");
  // Written without the content check (by older writers): damage after the
  // first block can have gone unseen.
  if (!reader.HasContentCheck()) log.Append(kFirstBlockOnlyLine);
  if (!leftovers.empty()) host.Notice(LeftoversLine(leftovers.size()));

  if (host.DeleteCompressed()) {
    RemoveSource(path, input);
    log.Append("Compressed file(s) deleted!");
  }
  return std::nullopt;
}

}  // namespace brevox::detail
