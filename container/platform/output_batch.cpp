// How outputs are completed and named, alone or in a batch brought to disk
// together before their sources are removed; and the removal of a source.
// The same on every platform: each one's files.cpp says how bytes, names
// and attributes get onto its disk.
#include <set>

#include "container/errors.h"
#include "container/platform/files.h"
#include "container/platform/paths.h"
#include "container/platform/system_error.h"
#include "container/platform/test_pause.h"
#include "container/platform/test_steps.h"

namespace brevox::detail {
namespace {

std::string ChangedWhileRead(const std::string& path) {
  return path + " was replaced or changed while it was read; not deleted";
}

}  // namespace

void OutputFile::Complete(bool on_disk) {
  buffer_.Flush(fd_, final_path_);
  if (on_disk) {
    const int failed = FileStepForTest(FileStep::kFileOnDisk, final_path_);
    if (const int err = failed != 0 ? failed : WaitUntilOnDisk(fd_)) {
      throw SystemFileError("Cannot write", final_path_, err);
    }
  }
  SetAttributes();
}

void OutputFile::Name(const ReplaceRule& rule) {
  PauseForTest("before-commit");
  TakeName(rule);
  temp_path_.clear();
  ReleaseLock();
  cleanup_.Release();
  FileStepForTest(FileStep::kNamed, final_path_);
}

// Named while still open: a file without a name goes with its descriptor.
// A failure to close is then reported with the name taken; no source is
// removed on the strength of such an output.
void OutputFile::Commit(const ReplaceRule& rule, Durability durability) {
  const bool on_disk = durability == Durability::kAtCommit;
  Complete(on_disk);
  Name(rule);
  Close();
  if (on_disk) PutFolderOnDisk(final_path_);
}

// The file takes its name while still open (on Windows the handle shares
// deletion, which a rename needs).
void OutputFile::Commit(const ReplaceRule& rule, OutputBatch& batch, const std::string& source_path,
                        const InputFile& source) {
  Complete(false);
  // Known by what the descriptor says before the name changes (on Wine the
  // volume no longer shows after).
  if (!identity_) {
    if (const std::optional<FileInfo> written = DescribeDescriptor(fd_)) identity_ = written->identity;
  }
  Name(rule);
  // The batch closes the descriptor once the file is on disk. An output
  // that misses some of its source's attributes is no reason to delete the
  // source: it stays.
  batch.Join(fd_, final_path_, identity_, written_, source_path, attributes_missing_.empty() ? &source : nullptr);
  fd_ = -1;
}

void RemoveSource(const std::string& path, const InputFile& source) {
  if (NamesDescriptor(path)) return;
  if (source.WrittenToSinceOpened()) throw FileError(ChangedWhileRead(path), BREVOX_E_CHANGED);
  RemoveUnchangedSource(path, source.Info().identity);
}

OutputBatch::~OutputBatch() {
  for (const Entry& entry : entries_) CloseDescriptor(entry.fd);
}

void OutputBatch::Join(Descriptor fd, const std::string& path, const std::optional<FileIdentity>& output,
                       std::uint64_t bytes, const std::string& source_path, const InputFile* source) {
  Entry entry;
  entry.fd = fd;
  entry.path = path;
  entry.output = output;
  entry.source_path = source_path;
  // What the source was when opened: Settle compares what its name stands
  // for now (a change since it was read, even one undone, shows).
  if (source != nullptr) entry.source = source->Info().identity;
  entry.remove_source = source != nullptr;
  entries_.push_back(std::move(entry));
  bytes_ += bytes;
}

std::vector<std::string> OutputBatch::Settle() {
  std::vector<Entry> entries = std::move(entries_);
  entries_.clear();
  bytes_ = 0;

  // Every file's data on its way at once, then a wait for each: the waits
  // find the writes done or under way, and the file system commits many
  // files' names and sizes in one go.
  for (const Entry& entry : entries) StartWritingBack(entry.fd);
  std::vector<bool> on_disk(entries.size(), false);
  std::vector<std::string> failures(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int failed = FileStepForTest(FileStep::kFileOnDisk, entries[i].path);
    if (const int err = failed != 0 ? failed : WaitUntilOnDisk(entries[i].fd)) {
      failures[i] = SystemErrorText("Cannot write", entries[i].path, err);
    } else {
      on_disk[i] = true;
    }
  }
  std::set<std::string> folders;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (on_disk[i] && folders.insert(DirectoryPrefix(entries[i].path)).second) PutFolderOnDisk(entries[i].path);
  }
  for (Entry& entry : entries) {
    CloseDescriptor(entry.fd);
    entry.fd = -1;
  }
  PauseForTest("before-remove");

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    const std::optional<FileIdentity> there = IdentifyFile(entry.path);
    const bool still_ours = there && entry.output && SameFile(*there, *entry.output);
    if (!on_disk[i]) {
      // What is there may never reach the disk whole: not left to be taken
      // for the file.
      if (still_ours) {
        try {
          RemoveFile(entry.path);
        } catch (const FileError&) {}
      }
      continue;
    }
    if (!entry.remove_source) continue;
    if (!still_ours) {
      failures[i] = entry.path + " was replaced after it was written; " + entry.source_path + " not deleted";
    } else {
      try {
        RemoveUnchangedSource(entry.source_path, entry.source);
      } catch (const FileError& e) {
        failures[i] = e.what();
      }
    }
  }
  return failures;
}

}  // namespace brevox::detail
