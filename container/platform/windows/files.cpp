#include "container/platform/files.h"

#include <windows.h>

#include <io.h>

#include <random>

#include "container/errors.h"
#include "container/platform/leftovers.h"
#include "container/platform/paths.h"
#include "container/platform/system_error.h"
#include "container/platform/test_pause.h"
#include "container/platform/test_steps.h"
#include "container/platform/windows/handles.h"
#include "container/platform/windows/wide_text.h"

namespace brevox::detail {
namespace {

std::string RandomTemporaryName() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return TemporaryFileName(rng());
}

int LastError() { return static_cast<int>(::GetLastError()); }

// Why `action` failed on `path`, in the words of the other platforms where
// Windows says something less clear: a folder in the way is refused as
// "Access is denied".
std::string Failure(const std::string& action, const std::string& path, int err) {
  if (err == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return action + " " + path + ": Is a directory";
    }
  }
  return SystemErrorText(action, path, err);
}

}  // namespace

// The system's lazy writer is already on its way with the data.
void StartWritingBack(Descriptor) {}

int WaitUntilOnDisk(Descriptor fd) { return ::FlushFileBuffers(HandleOf(fd)) ? 0 : LastError(); }

// A name is written through as it is taken (MOVEFILE_WRITE_THROUGH).
void PutFolderOnDisk(const std::string& path) { FileStepForTest(FileStep::kFolderOnDisk, path); }

InputFile::InputFile(const std::string& path, Kinds kinds) : path_(path) {
  // Others may read the file while it is read here, and rename or delete it
  // (a name it is deleted under goes once this handle closes), but not
  // write to it: a file another program has open for writing is refused
  // (a sharing violation), and none can open it for writing meanwhile.
  const DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN | (kinds == Kinds::kAnything ? FILE_FLAG_BACKUP_SEMANTICS : 0);
  const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const int err = LastError();
    throw FileError(Failure("Cannot open", path, err), BREVOX_E_IO, err);
  }
  fd_ = AdoptHandle(handle, true, path);
  auto fail = [this, &path](const std::string& reason) {
    ::_close(fd_);
    fd_ = -1;
    throw FileError("Cannot open " + path + ": " + reason);
  };
  std::optional<FileInfo> info = InfoOfHandle(handle, {});
  if (!info) fail(SystemErrorReason(LastError()));
  regular_ = info->kind == FileKind::kRegular;
  const bool stream = info->kind == FileKind::kFifo || info->kind == FileKind::kCharacterDevice;
  if (!regular_ && kinds != Kinds::kAnything && !(stream && kinds == Kinds::kAlsoStreams)) {
    fail(info->IsDirectory() ? "Is a directory" : "not a regular file");
  }
  info_ = *std::move(info);
  if (const std::optional<FileInfo> entry = regular_ ? FindFile(path) : std::nullopt)
    info_.name = entry->name;
  else
    info_.name = BaseName(path);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::_close(fd_);
}

std::size_t InputFile::Read(void* buffer, std::size_t count) { return buffer_.Read(fd_, buffer, count, path_); }

std::uint64_t InputFile::Skip(std::uint64_t count) {
  return regular_ ? buffer_.Skip(fd_, count, path_) : ByteSource::Skip(count);
}

bool InputFile::WrittenToSinceOpened() const {
  if (!regular_) return false;
  const std::optional<FileInfo> now = InfoOfHandle(HandleOf(fd_), {});
  return !now || !SameData(now->identity, info_.identity);
}

TargetTakenError::TargetTakenError(const std::string& path)
    : FileError(SystemErrorText("Cannot create", path, ERROR_FILE_EXISTS), BREVOX_E_TARGET_EXISTS, ERROR_FILE_EXISTS),
      path_(path) {}

OutputFile::OutputFile(const std::string& final_path, const FileInfo* source) : final_path_(final_path) {
  if (source != nullptr) source_ = *source;
  const std::string dir = DirectoryPrefix(final_path);
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_path_ = dir + RandomTemporaryName();
    cleanup_ = TemporaryFileGuard(temp_path_);
    // Deletion shared: an interruption removes the file by its name while
    // this handle is still open. Its attributes readable: an output batch
    // knows the file by them.
    const std::wstring wide = WidePath(temp_path_);
    const auto [handle, err] = cleanup_.Create([&] {
      const HANDLE made = ::CreateFileW(wide.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      return std::pair(made, LastError());
    });
    if (handle == INVALID_HANDLE_VALUE) {
      cleanup_.Release();
      if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt > 100) {
        temp_path_.clear();
        throw SystemFileError("Cannot create", final_path, err);
      }
      continue;
    }
    fd_ = AdoptHandle(handle, false, final_path);
  }
  PauseForTest("output-created");
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (fd_ >= 0) {
    ::_close(fd_);
    fd_ = -1;
  }
  if (!temp_path_.empty()) {
    ::DeleteFileW(WidePath(temp_path_).c_str());
    temp_path_.clear();
  }
  cleanup_.Release();
}

// Its handle holds the file here: it shares neither reading nor writing.
void OutputFile::ReleaseLock() {}

void OutputFile::Write(const void* data, std::size_t count) {
  buffer_.Write(fd_, data, count, final_path_);
  written_ += count;
}

void OutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t count) {
  buffer_.Flush(fd_, final_path_);
  const __int64 end = ::_lseeki64(fd_, 0, SEEK_CUR);
  if (end < 0 || ::_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0) {
    throw SystemFileError("Cannot write", final_path_, static_cast<int>(::GetLastError()));
  }
  WriteAll(fd_, static_cast<const std::uint8_t*>(data), count, final_path_);
  if (::_lseeki64(fd_, end, SEEK_SET) < 0) {
    throw SystemFileError("Cannot write", final_path_, static_cast<int>(::GetLastError()));
  }
}

void OutputFile::SetModified(DosDateTime time) { modified_ = ToFileTime(FiletimeOfDosDateTime(time)); }

void OutputFile::SetModified(const FileTime& time) { modified_ = time; }

void OutputFile::SetAttributes() {
  if (modified_) {
    const FILETIME written = ToFiletime(*modified_);
    if (!::SetFileTime(HandleOf(fd_), nullptr, nullptr, &written)) {
      attributes_missing_ = "cannot set the last-write time: " + SystemErrorReason(LastError());
    }
  }
}

void OutputFile::Close() {
  const int closed = ::_close(fd_);
  fd_ = -1;
  if (closed != 0) throw SystemFileError("Cannot write", final_path_, LastError());
}

void OutputFile::TakeName(const ReplaceRule& rule) {
  const auto now = rule.judged_ ? IdentifyFile(final_path_) : std::nullopt;
  if (!now) {
    TakeFreeName();  // nothing judged, or the judged file went away
    return;
  }
  if (*now != *rule.judged_) throw TargetTakenError(final_path_);
  // A read-only file says "not to be changed": Windows refuses to replace
  // it, and so does this, on every version of the system.
  const DWORD attributes = ::GetFileAttributesW(WidePath(final_path_).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    throw SystemFileError("Cannot create", final_path_, ERROR_ACCESS_DENIED);
  }
  // Still the file judged: replace it.
  if (!::MoveFileExW(WidePath(temp_path_).c_str(), WidePath(final_path_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const int err = LastError();
    throw FileError(Failure("Cannot create", final_path_, err), BREVOX_E_IO, err);
  }
}

// Without MOVEFILE_REPLACE_EXISTING the system takes the name only if
// nothing stands there, in one step: a file that appears at any moment
// before is kept, and the output refused.
void OutputFile::TakeFreeName() {
  if (::MoveFileExW(WidePath(temp_path_).c_str(), WidePath(final_path_).c_str(), MOVEFILE_WRITE_THROUGH)) return;
  const int err = LastError();
  if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) throw TargetTakenError(final_path_);
  throw FileError(Failure("Cannot create", final_path_, err), BREVOX_E_IO, err);
}

void RemoveFile(const std::string& path) {
  if (!::DeleteFileW(WidePath(path).c_str())) throw SystemFileError("Cannot delete", path, LastError());
}

void RemoveUnchangedSource(const std::string& path, const FileIdentity& read) {
  const std::optional<FileInfo> named = FindTarget(path);
  if (!named) throw SystemFileError("Cannot delete", path, LastError());
  if (!(named->identity == read)) {
    throw FileError(path + " was replaced or changed while it was read; not deleted", BREVOX_E_CHANGED);
  }
  RemoveFile(path);
  FileStepForTest(FileStep::kSourceRemoved, path);
}

}  // namespace brevox::detail
