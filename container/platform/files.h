// The files the whole-file operations read and write.
//
// Output is never written in place: OutputFile writes a temporary file in the
// target's folder and gives it the target's name only once it is complete
// and flushed to disk, so an error or an interruption never leaves a partial
// file behind and never destroys the file being replaced. Taking the name
// follows a ReplaceRule decided by the caller, and is atomic: a file that
// appears at the target while the output is written is never replaced by
// mistake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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

  // Flushes to disk, sets the attributes and gives the file its name as
  // `rule` allows; raises TargetTakenError when a file it must not replace
  // is there.
  void Commit(const ReplaceRule& rule);

  // After Commit: what the output could not be given of its source's
  // permission bits and of the last-write time set, each as "cannot set the
  // permission bits: <reason>" and the like, joined by "; "; empty when it
  // got everything. The output is complete and named all the same. (An
  // owner the process may not give is no failure: the output is then its
  // own, as anyone's copy of a file is.)
  const std::string& AttributesMissing() const { return attributes_missing_; }

 private:
  void Discard();
  void ReleaseLock();
  void TakeName(const ReplaceRule& rule);
  void TakeFreeName();

  std::string final_path_;
  std::string temp_path_;
  Descriptor fd_ = -1;
  // POSIX: holds the lock that marks the temporary file as a live writer's
  // (container/platform/leftovers.h).
  Descriptor lock_fd_ = -1;
  std::optional<FileInfo> source_;
  std::optional<FileTime> modified_;
  std::string attributes_missing_;
  TemporaryFileGuard cleanup_;
  WriteBuffer buffer_;
};

void RemoveFile(const std::string& path);

// Deletes `path`, the source of an output just completed, only while that
// name still stands for the file `source` read and nothing about it
// changed since it was opened (not even a last-write time set back).
// Otherwise the file there is kept (a newer version saved meanwhile,
// another program's file) and FileError says so. A name of a descriptor
// (/dev/stdin) is left alone, as a stream would be.
void RemoveSource(const std::string& path, const InputFile& source);

}  // namespace brevox::detail
