#include "cli/outputs.h"

#include "container/errors.h"
#include "container/platform/paths.h"

namespace brevox::detail::cli {

namespace {

std::string IdentityKey(const FileIdentity& identity) {
  return std::to_string(identity.device) + ":" + std::to_string(identity.file);
}

}  // namespace

bool OutputClaims::Claim(const std::string& path, const std::optional<FileIdentity>& entry) {
  // A folder is looked up once a run.
  const std::string folder = DirectoryPrefix(path);
  std::string folder_key;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto known = folders_.find(folder); known != folders_.end()) folder_key = known->second;
  }
  if (folder_key.empty()) {
    const std::optional<FileInfo> parent = FindTarget(folder.empty() ? "." : folder);
    folder_key = parent ? IdentityKey(parent->identity) : folder;
  }
  std::vector<std::string> keys = {folder_key + "/" + BaseName(path)};
  if (entry) keys.push_back(IdentityKey(*entry));
  std::lock_guard<std::mutex> lock(mutex_);
  folders_.emplace(folder, folder_key);
  for (const std::string& key : keys) {
    if (claimed_.count(key) > 0) return false;
  }
  claimed_.insert(keys.begin(), keys.end());
  return true;
}

void OutputClaims::Written(const std::string& path, const std::optional<FileIdentity>& written) {
  const std::optional<FileIdentity> entry = written ? written : IdentifyFile(path);
  if (!entry) return;
  std::lock_guard<std::mutex> lock(mutex_);
  claimed_.insert(IdentityKey(*entry));
}

bool RunInputs::Holds(const FileIdentity& entry) const {
  std::call_once(looked_, [this] {
    for (const std::string& path : paths_) {
      if (path == "-") continue;
      if (const std::optional<FileInfo> file = FindTarget(path); file && file->kind == FileKind::kRegular) {
        files_.emplace(file->identity.device, file->identity.file);
      }
    }
  });
  return files_.count({entry.device, entry.file}) > 0;
}

std::string AsFilePath(const std::string& path) { return path == "-" ? "./-" : path; }

OutputTarget::OutputTarget(const std::string& path, bool force, bool named) : path_(path) {
  if (path == "-") {
    kind_ = Kind::kStdout;
    return;
  }
  // What stands there, looked at once (the caller's checks take it too).
  entry_ = FindFile(path);
  const bool link = entry_ && entry_->kind == FileKind::kSymbolicLink;
  if (const std::optional<FileInfo> there = !named ? std::nullopt : link ? FindTarget(path) : entry_) {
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
  if (force && entry_) replaceable_ = entry_->identity;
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

void OutputTarget::Commit(Durability durability) {
  if (stream_) stream_->Flush();
  // A disk keeps written blocks in memory a while: its write errors (the
  // end of the device, say) show only when they are written out.
  if (stream_ && stream_kind_ == FileKind::kBlockDevice) SyncToDevice(device_fd_, path_);
  if (file_) file_->Commit(ReplaceRule::OnlyJudged(replaceable_), durability);
}

void OutputTarget::Commit(OutputBatch& batch, const std::string& source_path, const InputFile& source) {
  if (file_) file_->Commit(ReplaceRule::OnlyJudged(replaceable_), batch, source_path, source);
}

}  // namespace brevox::detail::cli
