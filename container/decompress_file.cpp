#include <sys/stat.h>

#include <memory>
#include <optional>

#include "block_decoder.h"
#include "container_format.h"
#include "errors.h"
#include "file_operations.h"
#include "file_system.h"
#include "scrambler.h"

namespace brevox {
namespace {

class HeaderReader {
 public:
  explicit HeaderReader(InputFile& input) : input_(input) {}

  // Reads exactly `count` bytes or reports the file as cut short.
  void ReadExact(void* out, std::size_t count, const char* what) {
    if (input_.Read(out, count) != count) Damaged(std::string(what) + " is cut short");
  }

  std::uint32_t Read32(const char* what) {
    std::uint8_t bytes[4];
    ReadExact(bytes, 4, what);
    return GetLittleEndian32(bytes);
  }

  [[noreturn]] void Damaged(const std::string& reason) const {
    throw DamagedFileError("Damaged compressed file " + input_.Path() + ": " + reason);
  }

 private:
  InputFile& input_;
};

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

FileOutcome DecompressFile(const std::string& path, SharedState& state) {
  LogView& log = state.Log();
  log.Show();

  InputFile input(path);
  HeaderReader reader(input);
  std::uint8_t magic[2];
  if (input.Read(magic, 2) != 2 || magic[0] != kMagic[0] || magic[1] != kMagic[1]) {
    log.Append("This is not a Brevox File");
    return FileOutcome::kNotCompressedFile;
  }

  std::uint8_t flags;
  reader.ReadExact(&flags, 1, "header");
  state.ScrambleFlag = flags;
  const bool scrambled = (flags & kScrambledFlag) != 0;
  if (scrambled && state.Password().empty()) {
    try {
      state.RequestPassword();
    } catch (const PasswordRequestError&) {
      throw BrevoxError("A password is required to decompress " + path);
    }
    return FileOutcome::kPasswordRequested;
  }
  if (scrambled && !IsUsableKey(state.Password())) {
    throw BrevoxError("Cannot decompress " + path +
                      ": a password whose length is a multiple of 256 has no usable key");
  }

  const std::uint32_t size = reader.Read32("header");
  const DosDateTime stored_time = reader.Read32("header");
  std::uint8_t name_length;
  reader.ReadExact(&name_length, 1, "header");
  std::string name(name_length, '\0');
  reader.ReadExact(name.data(), name.size(), "stored name");
  if (IsUnsafeStoredName(name)) reader.Damaged("the stored name is not a plain file name");
  if (size == 0) reader.Damaged("the stored size is 0");

  const std::string target = state.TargetDirectory + name;
  if (const auto existing = FindFile(target); existing && existing->time >= stored_time) {
    log.Append("Existing file " + name + " is same or newer!");
    return FileOutcome::kExistingNewer;
  }
  if (SameFile(target, path)) {
    throw BrevoxError("Cannot decompress " + path + ": it would replace itself");
  }
  log.ReplaceLast("Decompressing File: " + name);

  auto decoder = std::make_unique<BlockDecoder>();
  decoder->Reset();
  HistoryWindow& window = decoder->Window();
  const std::uint32_t stored_checksum = reader.Read32("check value");

  std::optional<OutputFile> output;
  std::uint64_t bytes_out = 0;
  std::uint64_t shown_percent = 0;
  int previous_length = kBlockSize;
  for (bool first = true;; first = false) {
    std::uint8_t record[kBlockRecordHeaderSize];
    const std::size_t got = input.Read(record, kBlockRecordHeaderSize);
    if (got == 0 && !first) break;
    if (got != kBlockRecordHeaderSize) reader.Damaged("a block record is cut short");
    const int n = static_cast<int>(GetLittleEndian16(record));
    const std::uint32_t packed = GetLittleEndian16(record + 2);
    if (n < 1 || n > kBlockSize) reader.Damaged("a block length is out of range");
    if (packed < 1 || packed > kMaxPackedLength) reader.Damaged("a packed block length is out of range");
    if (previous_length != kBlockSize) reader.Damaged("a block before the last one is short");
    previous_length = n;
    reader.ReadExact(decoder->PackedBytes(), packed, "a block");

    if (scrambled) ScrambleBlock(decoder->Buffer(), packed, state.Password());
    const DecodeStatus status = decoder->DecodeBlock(n, packed);
    if (first) {
      // A wrong password usually garbles the first block beyond decoding;
      // either way the check value is what tells the user.
      if (status != DecodeStatus::kOk || BlockChecksum(window, n) != stored_checksum) {
        state.Beep();
        log.Append("Checksum ERROR");
        return FileOutcome::kChecksumError;
      }
    } else if (status != DecodeStatus::kOk) {
      reader.Damaged(DecodeStatusText(status));
    }
    bytes_out += static_cast<std::uint64_t>(n);
    if (bytes_out > size) reader.Damaged("the blocks hold more than the stored size");

    if (first) output.emplace(target);
    output->Write(window.CurrentBlock(), static_cast<std::size_t>(n));
    window.ShiftBlock(n);

    const std::uint64_t percent = bytes_out * 100 / size;
    if (percent > shown_percent) {
      shown_percent = percent;
      log.ReplaceLast(std::to_string(bytes_out) + " = " + std::to_string(percent) + " %");
    }
  }
  if (bytes_out != size) reader.Damaged("the blocks hold less than the stored size");

  output->Commit(stored_time);
  log.ReplaceLast(name + " decompressed (" + std::to_string(bytes_out / 1024 + 1) + " kBytes).");

  if (state.DeleteCompressed()) {
    RemoveFile(path);
    log.Append("Compressed file(s) deleted!");
  }
  return FileOutcome::kDone;
}

}  // namespace brevox
