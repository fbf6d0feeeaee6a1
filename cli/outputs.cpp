#include "cli/outputs.h"

#include "container/errors.h"
#include "container/platform/paths.h"

namespace brevox::detail::cli {

namespace {

std::string IdentityKey(const FileIdentity& identity) {
  return std::to_string(identity.device) + ":" + std::to_string(identity.file);
}

}  // namespace

bool OutputClaims::Claim(const std::string& path) {
  const std::string folder = DirectoryPrefix(path);
  const std::optional<FileInfo> parent = FindTarget(folder.empty() ? "." : folder);
  std::vector<std::string> keys = {(parent ? IdentityKey(parent->identity) : folder) + "/" + BaseName(path)};
  if (const std::optional<FileIdentity> entry = IdentifyFile(path)) keys.push_back(IdentityKey(*entry));
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& key : keys) {
    if (claimed_.count(key) > 0) return false;
  }
  claimed_.insert(keys.begin(), keys.end());
  return true;
}

void OutputClaims::Written(const std::string& path) {
  const std::optional<FileIdentity> entry = IdentifyFile(path);
  if (!entry) return;
  std::lock_guard<std::mutex> lock(mutex_);
  claimed_.insert(IdentityKey(*entry));
}

RunInputs::RunInputs(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (path == "-") continue;
    if (const std::optional<FileInfo> file = FindTarget(path); file && file->kind == FileKind::kRegular) {
      files_.emplace(file->identity.device, file->identity.file);
    }
  }
}

bool RunInputs::Holds(const std::string& path) const {
  const std::optional<FileIdentity> entry = IdentifyFile(path);
  return entry && files_.count({entry->device, entry->file}) > 0;
}

std::string AsFilePath(const std::string& path) { return path == "-" ? "./-" : path; }

OutputTarget::OutputTarget(const std::string& path, bool force, bool named) : path_(path) {
  if (path == "-") {
    kind_ = Kind::kStdout;
    return;
  }
  if (const std::optional<FileInfo> there = named ? FindTarget(path) : std::nullopt) {
    switch (there->kind) {
      case FileKind::kCharacterDevice:
      case FileKind::kBlockDevice:
      case FileKind::kFifo:
        kind_ = Kind::kStream;
        stream_kind_ = there->kind;
        return;
      default: break;
    }
  }
  if (force) replaceable_ = IdentifyFile(path);
}

OutputTarget::~OutputTarget() {
  stream_.reset();
  if (device_fd_ >= 0) CloseDescriptor(device_fd_);
}

ByteSink& OutputTarget::Open(const FileInfo* source) {
  switch (kind_) {
    case Kind::kStdout: return stream_.emplace(kStandardOutput, "standard output");
    case Kind::kStream: device_fd_ = OpenForWritingInto(path_); return stream_.emplace(device_fd_, path_);
    case Kind::kFile: break;
  }
  return file_.emplace(path_, source);
}

bool OutputTarget::IsTerminal() const {
  if (kind_ == Kind::kStdout) return brevox::detail::IsTerminal(kStandardOutput);
  // Only a character device can be one; a FIFO is not even opened here, as
  // its reader would take that for the end of the data.
  return kind_ == Kind::kStream && stream_kind_ == FileKind::kCharacterDevice && IsTerminalDevice(path_);
}

void OutputTarget::SetModified(DosDateTime time) {
  if (file_) file_->SetModified(time);
}

void OutputTarget::SetModified(const FileTime& time) {
  if (file_) file_->SetModified(time);
}

void OutputTarget::Patch(std::uint64_t offset, const void* data, std::size_t count) {
  file_->WriteAt(offset, data, count);
}

void OutputTarget::Commit() {
  if (stream_) stream_->Flush();
  // A disk keeps written blocks in memory a while: its write errors (the
  // end of the device, say) show only when they are written out.
  if (stream_ && stream_kind_ == FileKind::kBlockDevice) SyncToDevice(device_fd_, path_);
  if (file_) file_->Commit(ReplaceRule::OnlyJudged(replaceable_));
}

}  // namespace brevox::detail::cli
