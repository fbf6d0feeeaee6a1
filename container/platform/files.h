// The files the whole-file operations read and write.
//
// Output is never written in place: OutputFile writes a temporary file in the
// target's folder and gives it the target's name only once it is complete,
// so an error or an interruption never leaves a partial file behind and
// never destroys the file being replaced. Taking the name follows a
// ReplaceRule decided by the caller, and is atomic: a file that appears at
// the target while the output is written is never replaced by mistake.
//
// A source is removed only once the output made from it is on disk: a
// crash or a power cut at any moment leaves at least one of the two whole.
// Reaching the disk is paid for per file (Durability::kAtCommit) or once
// for many files (OutputBatch); an output whose source stays need not wait
// for the disk at all (Durability::kLeftToSystem).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container/byte_stream.h"
#include "container/dos_time.h"
#include "container/errors.h"
#include "container/platform/fd_io.h"
#include "container/platform/file_info.h"
#include "container/platform/temp_file_cleanup.h"

namespace brevox::detail {

class InputFile : public ByteSource {
 public:
  enum class Kinds {
    kRegularOnly,  // anything else is refused at once (a FIFO without waiting for a writer)
    kAlsoStreams,  // FIFOs, pipes and character devices too (their size is not known)
    kAnything,     // whatever opens (a folder opens on POSIX; reading it fails)
  };
  // Opens a file (or what a link to one names) for reading.
  explicit InputFile(const std::string& path, Kinds kinds = Kinds::kRegularOnly);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads up to `count` bytes; fewer only at the end of the file.
  std::size_t Read(void* buffer, std::size_t count) override;
  std::uint64_t Skip(std::uint64_t count) override;
  // Its size or last-write time is no longer what it was when opened (a
  // file removed meanwhile can still be read to its end: not written to).
  // Never for a stream: a FIFO's time moves with every write into it.
  bool WrittenToSinceOpened() const override;

  const FileInfo& Info() const { return info_; }
  bool IsRegular() const { return regular_; }
  Descriptor Handle() const { return fd_; }

 private:
  std::string path_;
  Descriptor fd_ = -1;
  FileInfo info_{};
  bool regular_ = true;
  ReadBuffer buffer_;
};

// What may stand at the target when an output takes its name: only the
// file that stood there when the caller judged it replaceable (none: the
// name must still be free); anything else there now is kept.
class ReplaceRule {
 public:
  static ReplaceRule OnlyJudged(std::optional<FileIdentity> judged) { return ReplaceRule(judged); }

 private:
  friend class OutputFile;
  explicit ReplaceRule(std::optional<FileIdentity> judged) : judged_(judged) {}
  std::optional<FileIdentity> judged_;
};

// Raised when an output cannot take its name because a file it must not
// replace stands there ("Cannot create <path>: File exists"); the output is
// discarded and that file left as it is.
class TargetTakenError : public FileError {
 public:
  explicit TargetTakenError(const std::string& path);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// When Commit waits for the disk.
enum class Durability {
  // The file's bytes before it takes its name, the name after: Commit
  // returns once both are on disk, so the source may be deleted next.
  kAtCommit,
  // Whenever the system writes them back: for an output whose source stays
  // (a crash before then can cost the output, never the source).
  kLeftToSystem,
};

class OutputBatch;

class OutputFile : public ByteSink {
 public:
  // Starts a new file that will take the name `final_path` on Commit. It is
  // private while it is written. With a `source` (the file it is made
  // from), it then gets the source's permission bits and, where the process
  // may give them, its owner and group; without one, ordinary permissions
  // within the process's umask.
  explicit OutputFile(const std::string& final_path, const FileInfo* source = nullptr);
  // Without Commit, the temporary file is removed and `final_path` untouched.
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const void* data, std::size_t count) override;
  // Writes over `count` bytes at `offset`, written before (the size of a
  // .bvx file fixed once its blocks are written).
  void WriteAt(std::uint64_t offset, const void* data, std::size_t count);

  // The last-write time the output gets.
  void SetModified(DosDateTime time);
  void SetModified(const FileTime& time);

  // Sets the attributes and gives the file its name as `rule` allows, on
  // disk when `durability` says so; raises TargetTakenError when a file it
  // must not replace is there.
  void Commit(const ReplaceRule& rule, Durability durability = Durability::kAtCommit);
  // The same without waiting for the disk: the file joins `batch`, which
  // brings it there and only then removes `source`, read from
  // `source_path`.
  void Commit(const ReplaceRule& rule, OutputBatch& batch, const std::string& source_path, const InputFile& source);

  // After Commit: what the output could not be given of its source's
  // permission bits and of the last-write time set, each as "cannot set the
  // permission bits: <reason>" and the like, joined by "; "; empty when it
  // got everything. The output is complete and named all the same. (An
  // owner the process may not give is no failure: the output is then its
  // own, as anyone's copy of a file is.)
  const std::string& AttributesMissing() const { return attributes_missing_; }
  // After Commit: the file written (its device and number), where the
  // system told in passing.
  const std::optional<FileIdentity>& Identity() const { return identity_; }

 private:
  // Writes out what is buffered and sets the attributes; on disk when asked.
  void Complete(bool on_disk);
  void SetAttributes();
  void Close();
  void Name(const ReplaceRule& rule);
  void Discard();
  void ReleaseLock();
  void TakeName(const ReplaceRule& rule);
  void TakeFreeName();
  void GiveTemporaryName();
  void LockTemporaryName();

  std::string final_path_;
  std::string temp_path_;  // empty while the file has no name (where the system allows)
  Descriptor fd_ = -1;
  // POSIX: holds the lock that marks the temporary file as a live writer's
  // (container/platform/leftovers.h).
  Descriptor lock_fd_ = -1;
  std::optional<FileInfo> source_;
  std::optional<FileTime> modified_;
  std::string attributes_missing_;
  std::optional<FileIdentity> identity_;
  TemporaryFileGuard cleanup_;
  WriteBuffer buffer_;
  std::uint64_t written_ = 0;
};

// Outputs brought to disk together, and only then the sources they were
// made from removed: many small files wait for the disk once per batch
// instead of twice per file. An output joins the batch when it takes its
// name, without waiting (OutputFile::Commit with the batch). Settle() first
// starts writing every output's data at once, then waits until each file
// and each of their folders is on disk, and only then removes the source of
// each output that got there and still stands under its name. Until then
// every source stays beside its complete output: a crash, a power cut or an
// interruption before or during Settle loses no file and leaves no
// temporary one. A batch dropped unsettled removes nothing. Each output
// holds a descriptor until settled, hence `capacity`. One thread at a time.
class OutputBatch {
 public:
  explicit OutputBatch(std::size_t capacity = kMostOutputs) : capacity_(capacity == 0 ? 1 : capacity) {}
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  static constexpr std::size_t kMostOutputs = 64;

  std::size_t Size() const { return entries_.size(); }
  // Time to settle: as many outputs as it may hold, or so many bytes that
  // waiting longer would not make it cheaper per file.
  bool Full() const { return entries_.size() >= capacity_ || bytes_ >= kSettleBytes; }

  // Settles every output joined so far; for each, in the order they joined,
  // what went wrong ("Cannot write ...", a source kept and why), or an
  // empty text when it is on disk and its source removed. An output that
  // could not be brought to disk is removed, and its source kept.
  std::vector<std::string> Settle();

 private:
  friend class OutputFile;
  static constexpr std::uint64_t kSettleBytes = 64u << 20;

  struct Entry {
    Descriptor fd = -1;
    std::string path;
    std::optional<FileIdentity> output;  // the file written
    std::string source_path;
    FileIdentity source;  // what it was when opened
    bool remove_source = true;
  };
  // `source` nothing: the output is brought to disk, no source removed.
  void Join(Descriptor fd, const std::string& path, const std::optional<FileIdentity>& output, std::uint64_t bytes,
            const std::string& source_path, const InputFile* source);

  std::size_t capacity_;
  std::vector<Entry> entries_;
  std::uint64_t bytes_ = 0;
};

void RemoveFile(const std::string& path);

// Deletes `path`, the source of an output just completed, only while that
// name still stands for the file `source` read and nothing about it
// changed since it was opened (not even a last-write time set back).
// Otherwise the file there is kept (a newer version saved meanwhile,
// another program's file) and FileError says so. A name of a descriptor
// (/dev/stdin) is left alone, as a stream would be.
void RemoveSource(const std::string& path, const InputFile& source);
// The same for a source already closed: deleted only while `path` still
// stands for the file `read` describes, unchanged since then.
void RemoveUnchangedSource(const std::string& path, const FileIdentity& read);

// Each platform's way of getting written bytes onto the disk.
// Begins writing the file's data back without waiting for it.
void StartWritingBack(Descriptor fd);
// Waits until the file's data and attributes are on disk: 0, or the
// system's error number.
int WaitUntilOnDisk(Descriptor fd);
// Puts the names in the folder of `path` on disk, where the system can
// (some file systems cannot; the names themselves are in place).
void PutFolderOnDisk(const std::string& path);

}  // namespace brevox::detail
