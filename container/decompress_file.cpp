#include <optional>

#include "bvx_reader.h"
#include "container_format.h"
#include "errors.h"
#include "file_operations.h"
#include "file_system.h"
#include "scrambler.h"

namespace brevox {

FileOutcome DecompressFile(const std::string& path, SharedState& state) {
  LogView& log = state.Log();
  log.Show();

  InputFile input(path);
  BvxReader reader(input, path);
  if (!reader.ReadMagic()) {
    log.Append("This is not a Brevox File");
    return FileOutcome::kNotCompressedFile;
  }

  const std::uint8_t flags = reader.ReadFlags();
  state.ScrambleFlag = flags;
  const std::string password = state.Password();
  if ((flags & kScrambledFlag) != 0) {
    if (password.empty()) {
      try {
        state.RequestPassword();
      } catch (const PasswordRequestError&) {
        throw BrevoxError("A password is required to decompress " + path);
      }
      return FileOutcome::kPasswordRequested;
    }
    if (!IsUsableKey(password)) {
      throw BrevoxError("Cannot decompress " + path +
                        ": a password whose length is a multiple of 256 has no usable key");
    }
  }

  const ContainerHeader header = reader.ReadHeaderFields(flags);
  const std::string& name = header.name;
  const std::string target = state.TargetDirectory + name;
  if (const auto existing = FindFile(target); existing && existing->time >= header.original_time) {
    log.Append("Existing file " + name + " is same or newer!");
    return FileOutcome::kExistingNewer;
  }
  if (SameFile(target, path)) {
    throw BrevoxError("Cannot decompress " + path + ": it would replace itself");
  }
  log.ReplaceLast("Decompressing File: " + name);

  reader.ReadCheckValue();
  std::optional<OutputFile> output;
  std::uint64_t shown_percent = 0;
  const DecodeResult result = DecodeAllBlocks(
      reader, password, [&]() -> ByteSink& { return output.emplace(target, input.Info().permissions); },
      [&](std::uint64_t bytes_out) {
        const std::uint64_t percent = bytes_out * 100 / header.original_size;
        if (percent <= shown_percent) return;
        shown_percent = percent;
        log.ReplaceLast(std::to_string(bytes_out) + " = " + std::to_string(percent) + " %");
      });
  if (result == DecodeResult::kChecksumMismatch) {
    state.Beep();
    log.Append("Checksum ERROR");
    return FileOutcome::kChecksumError;
  }

  output->Commit(header.original_time);
  log.ReplaceLast(name + " decompressed (" + std::to_string(reader.BytesOut() / 1024 + 1) + " kBytes).");

  if (state.DeleteCompressed()) {
    RemoveFile(path);
    log.Append("Compressed file(s) deleted!");
  }
  return FileOutcome::kDone;
}

}  // namespace brevox
