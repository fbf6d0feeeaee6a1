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
  std::string key;
  if (const std::optional<FileIdentity> entry = IdentifyFile(path)) {
    key = IdentityKey(*entry);
  } else {
    const std::string folder = DirectoryPrefix(path);
    const std::optional<FileInfo> parent = FindTarget(folder.empty() ? "." : folder);
    key = (parent ? IdentityKey(parent->identity) : folder) + "/" + BaseName(path);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return claimed_.insert(key).second;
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

OutputTarget::OutputTarget(const std::string& path, bool force, bool named) : path_(path) {
  if (path == "-") {
    kind_ = Kind::kStdout;
    return;
  }
  const std::optional<FileInfo> there = FindTarget(path);
  device_ = there && there->kind == FileKind::kCharacterDevice;
  if (device_ || (named && there && there->kind == FileKind::kFifo)) kind_ = Kind::kStream;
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
  // Only a device can be one; a FIFO is not even opened here, as its
  // reader would take that for the end of the data.
  return device_ && IsTerminalDevice(path_);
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
  if (file_) file_->Commit(ReplaceRule::OnlyJudged(replaceable_));
}

}  // namespace brevox::detail::cli
