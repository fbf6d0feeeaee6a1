#include "container/operation_rules.h"

#include "container/errors.h"
#include "container/platform/files.h"
#include "container/scrambler.h"

namespace brevox::detail {
namespace {

constexpr char kNoPasswordReason[] = "no password is set";
constexpr char kUnusableKeyReason[] = "a password whose length is a multiple of 256 cannot be used";

}  // namespace

std::string RefusalText(Refusal refusal, Direction direction, const std::string& what) {
  const bool compressing = direction == Direction::kCompress;
  const std::string cannot = (compressing ? "Cannot compress " : "Cannot decompress ") + what;
  switch (refusal) {
    case Refusal::kEmpty: return cannot + ": it is empty";
    case Refusal::kTooLarge: return cannot + ": files of 4 GiB or more do not fit a .bvx file";
    case Refusal::kUnstorableName: return cannot + ": its name cannot be stored as a file name";
    case Refusal::kNoPassword:
      return compressing ? cannot + " with a password: " + kNoPasswordReason
                         : "A password is required to decompress " + what;
    case Refusal::kUnusableKey: return cannot + (compressing ? " with a password: " : ": ") + kUnusableKeyReason;
    case Refusal::kChangedWhileRead: return cannot + ": the file changed while it was read";
    case Refusal::kNotCompressed: return what + " is not a Brevox file";
    case Refusal::kChecksumMismatch: return "Checksum error in " + what + ": wrong password or damaged file";
    case Refusal::kWouldReplaceItself: return cannot + ": it would replace itself";
    case Refusal::kExistingNewer:
      return cannot + (compressing ? ": the existing .bvx file holds a version as new as it or newer"
                                   : ": an existing file is as new as the stored one or newer");
    case Refusal::kFutureTime: return cannot + ": it claims a time in the future, so it replaces no existing file";
    case Refusal::kNameUnusableHere: return cannot + ": its stored name cannot be a file name on this system";
  }
  return cannot;
}

brevox_status RefusalStatus(Refusal refusal, Direction direction, std::uint8_t flags) {
  switch (refusal) {
    case Refusal::kEmpty: return BREVOX_E_EMPTY;
    case Refusal::kTooLarge: return BREVOX_E_TOO_LARGE;
    case Refusal::kUnstorableName:
    case Refusal::kNameUnusableHere: return BREVOX_E_BAD_NAME;
    case Refusal::kNoPassword:
      return direction == Direction::kCompress ? BREVOX_E_BAD_PASSWORD : BREVOX_E_PASSWORD_REQUIRED;
    case Refusal::kUnusableKey: return BREVOX_E_BAD_PASSWORD;
    case Refusal::kChangedWhileRead: return BREVOX_E_CHANGED;
    case Refusal::kNotCompressed: return BREVOX_E_NOT_BVX;
    case Refusal::kChecksumMismatch:
      return (flags & kScrambledFlag) != 0 ? BREVOX_E_WRONG_PASSWORD : BREVOX_E_CHECK_FAILED;
    case Refusal::kWouldReplaceItself: return BREVOX_E_NOT_REPLACEABLE;
    case Refusal::kExistingNewer:
    case Refusal::kFutureTime: return BREVOX_E_TARGET_EXISTS;
  }
  return BREVOX_E_INTERNAL;
}

void ThrowRefusal(Refusal refusal, Direction direction, const std::string& what, std::uint8_t flags) {
  const std::string text = RefusalText(refusal, direction, what);
  const brevox_status status = RefusalStatus(refusal, direction, flags);
  if (refusal == Refusal::kChecksumMismatch) throw ChecksumError(text, status);
  if (status == BREVOX_E_CHANGED || status == BREVOX_E_NOT_REPLACEABLE) throw FileError(text, status);
  throw Error(text, status);
}

std::optional<Refusal> CheckOriginalSize(std::uint64_t size) {
  if (size == 0) return Refusal::kEmpty;
  if (size > kLargestOriginal) return Refusal::kTooLarge;
  return std::nullopt;
}

std::optional<Refusal> CheckKey(std::string_view key) {
  if (key.empty()) return Refusal::kNoPassword;
  if (!IsUsableKey(key)) return Refusal::kUnusableKey;
  return std::nullopt;
}

std::optional<Refusal> CheckStoredName(const std::string& name) {
  if (IsUnsafeStoredName(name) || name.size() > kMaxNameLength) return Refusal::kUnstorableName;
  return std::nullopt;
}

ScramblingKeyResult ScramblingKeyOf(const TextPolicy& text, const std::string& password) {
  const std::optional<std::string> key = text.ScramblingKey(password);
  if (!key) return {{}, text.NoByteText(password)};
  if (const auto refusal = CheckKey(*key)) {
    return {{}, *refusal == Refusal::kNoPassword ? kNoPasswordReason : kUnusableKeyReason};
  }
  return {*key, {}};
}

std::string ScramblingKeyFor(const TextPolicy& text, const std::string& password, const std::string& what) {
  ScramblingKeyResult result = ScramblingKeyOf(text, password);
  if (result.key.empty())
    throw Error("Cannot compress " + what + " with a password: " + result.why, BREVOX_E_BAD_PASSWORD);
  return std::move(result.key);
}

std::optional<Refusal> CheckBytesRead(const StreamTotals& totals, std::uint64_t size, const ByteSource& source) {
  if (totals.bytes_in != size || source.WrittenToSinceOpened()) return Refusal::kChangedWhileRead;
  return std::nullopt;
}

ExistingCompressed JudgeExistingCompressed(const std::string& path, const TextPolicy& text) {
  ExistingCompressed existing;
  const std::optional<FileInfo> entry = FindFile(path);
  if (!entry) return existing;
  existing.identity = entry->identity;
  // A link is replaced itself, its target untouched; a folder refuses to be
  // replaced when the name is taken. A device, FIFO or socket is no file
  // to replace (a device node replaced by a file breaks the system).
  if (entry->kind == FileKind::kSymbolicLink || entry->kind == FileKind::kDirectory) return existing;
  if (entry->kind != FileKind::kRegular) {
    throw FileError(path + " is not a regular file; not replaced", BREVOX_E_NOT_REPLACEABLE);
  }
  InputFile file(path);
  existing.identity = file.Info().identity;
  try {
    BvxReader reader(file, path);
    const OpenedBvx opened = OpenBvx(reader, text, nullptr);
    if (!opened.refusal) existing.original_time = opened.header.original_time;
  } catch (const DamagedFileError&) {
    // No header to read a version from: a file like any other.
  }
  return existing;
}

std::optional<Refusal> CheckCompressOver(const ExistingCompressed& existing, DosDateTime original_time) {
  if (existing.original_time && *existing.original_time >= original_time) return Refusal::kExistingNewer;
  return std::nullopt;
}

bool ClaimsFutureTime(DosDateTime stored, std::time_t now) { return stored > ToDosDateTime(now + kFutureTolerance); }

std::optional<Refusal> CheckRestoreOver(DosDateTime existing_time, DosDateTime stored, std::time_t now,
                                        bool only_older) {
  if (ClaimsFutureTime(stored, now)) return Refusal::kFutureTime;
  if (only_older && existing_time >= stored) return Refusal::kExistingNewer;
  return std::nullopt;
}

OpenedBvx OpenBvx(BvxReader& reader, const TextPolicy& text, const KeyForFlags& key_for) {
  OpenedBvx opened;
  if (!reader.ReadMagic()) {
    opened.refusal = Refusal::kNotCompressed;
    return opened;
  }
  opened.flags = reader.ReadFlags();
  if (key_for) {
    const std::string password = key_for(opened.flags);
    if ((opened.flags & kScrambledFlag) != 0) {
      if (password.empty()) {
        opened.refusal = Refusal::kNoPassword;
        return opened;
      }
      for (std::string& key : text.ReadingKeys(password)) {
        if (!CheckKey(key)) opened.keys.push_back(std::move(key));
      }
      if (opened.keys.empty()) {
        opened.refusal = Refusal::kUnusableKey;
        return opened;
      }
    }
  }
  opened.header = reader.ReadHeaderFields(opened.flags);
  opened.header.name = text.ToText(opened.header.name);
  if (IsUnsafeStoredName(opened.header.name)) {
    reader.Damaged("the stored name is not a plain file name");
  }
  return opened;
}

std::optional<Refusal> DecodeAllBlocks(BvxReader& reader, std::span<const std::string> keys,
                                       const std::function<ByteSink&()>& open_sink,
                                       const std::function<void(std::uint64_t)>& progress) {
  reader.ReadCheckValue();
  ByteSink* sink = nullptr;
  for (;;) {
    switch (reader.ReadBlock(keys)) {
      case BvxReader::Next::kEnd: return std::nullopt;
      case BvxReader::Next::kChecksumMismatch: return Refusal::kChecksumMismatch;
      case BvxReader::Next::kBlock: break;
    }
    if (sink == nullptr) sink = &open_sink();
    const auto block = reader.BlockBytes();
    sink->Write(block.data(), block.size());
    if (progress) progress(reader.BytesOut());
  }
}

}  // namespace brevox::detail
