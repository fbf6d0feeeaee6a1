// Where bvx writes one output: standard output, a device (such as /dev/null
// or a disk) or a FIFO that -o names (written into, never replaced), or a
// file that takes its name only when complete and replaces an existing file
// only with -f.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "container/byte_stream.h"
#include "container/dos_time.h"
#include "container/platform/fd_io.h"
#include "container/platform/files.h"

namespace brevox::detail::cli {

// The outputs of one run, so that two inputs never write the same file
// (two .bvx files holding the same stored name, say): the first one to
// claim a name gets it.
class OutputClaims {
 public:
  // False when the file was claimed already, under this or another path:
  // an entry is known by its folder's identity and its name, and an
  // existing one by its own identity too (so two spellings of it on a
  // case-insensitive or bind-mounted folder, or two hard links, are one).
  // `entry` is what stands at the path now (a final link not followed).
  bool Claim(const std::string& path, const std::optional<FileIdentity>& entry);
  bool Claim(const std::string& path) { return Claim(path, IdentifyFile(path)); }
  // The output claimed at `path` now exists (as `written`, where known):
  // known by its identity from now on, for a later claim under another
  // spelling.
  void Written(const std::string& path, const std::optional<FileIdentity>& written = std::nullopt);

 private:
  std::mutex mutex_;
  std::set<std::string> claimed_;
  std::map<std::string, std::string> folders_;  // a folder as spelled, and its identity's key
};

// The files the inputs of one run name, so that no output replaces one
// before it is read (a .bvx restoring a file named like another .bvx of
// the run, say), -f or not.
class RunInputs {
 public:
  explicit RunInputs(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  // True when `entry` is one of the input files. The inputs are looked at
  // the first time this is asked (an output that exists already), and not
  // at all in a run where none does.
  bool Holds(const FileIdentity& entry) const;

 private:
  std::vector<std::string> paths_;
  mutable std::once_flag looked_;
  mutable std::set<std::pair<std::uint64_t, std::uint64_t>> files_;  // device and file
};

// `path` as the path of a file: "./-" for "-" (a file of that name, a
// stored name say), which OutputTarget takes for standard output.
std::string AsFilePath(const std::string& path);

class OutputTarget {
 public:
  // "-" is standard output. For a path the user named (`named`: -o), a
  // device (character or block) or a FIFO there, links followed, is
  // written into. Anything else gets a new file, which with `force`
  // replaces whatever is there now (but a directory) and otherwise only
  // takes a free name; what stands at a name bvx chose is the caller's to
  // judge first (a device there is never written into, nor replaced). Even
  // with `force`, a file that appears or changes there later (another
  // program's output) is never replaced.
  OutputTarget(const std::string& path, bool force, bool named = false);
  ~OutputTarget();
  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  bool IsStdout() const { return kind_ == Kind::kStdout; }
  // What stood at the path when the target was made (a final link not
  // followed); nothing for standard output or a free name.
  const std::optional<FileInfo>& Entry() const { return entry_; }
  bool IsFile() const { return kind_ == Kind::kFile; }
  // Standard output or a device that is a terminal.
  bool IsTerminal() const;
  const std::string& Path() const { return path_; }

  // Starts writing; `source` gives a new file its permissions and owner.
  ByteSink& Open(const FileInfo* source);
  // The last-write time a new file gets.
  void SetModified(DosDateTime time);
  void SetModified(const FileTime& time);
  // Whether bytes already written can be written over (a new file can, a
  // stream cannot), and doing so: `offset` from the start of the output.
  bool CanPatch() const { return kind_ == Kind::kFile; }
  void Patch(std::uint64_t offset, const void* data, std::size_t count);
  // Completes the output: flushes it (to the disk itself for a block
  // device) and gives a file its name (raising TargetTakenError when a file
  // it must not replace is there), on disk when `durability` says so.
  void Commit(Durability durability);
  // The same for a file whose source is to be removed: it joins `batch`,
  // which removes the source once the file is on disk (unless the file
  // misses some of its attributes).
  void Commit(OutputBatch& batch, const std::string& source_path, const InputFile& source);
  // After Commit: what a new file could not be given of its source's
  // permissions and of its time (OutputFile::AttributesMissing).
  std::string AttributesMissing() const { return file_ ? file_->AttributesMissing() : std::string(); }
  // After Commit: the new file written, where the system told.
  std::optional<FileIdentity> Written() const { return file_ ? file_->Identity() : std::nullopt; }

 private:
  enum class Kind { kStdout, kStream, kFile };  // kStream: a device or FIFO, written into

  Kind kind_ = Kind::kFile;
  FileKind stream_kind_ = FileKind::kFifo;  // of a kStream
  std::string path_;
  std::optional<FileInfo> entry_;
  std::optional<FileIdentity> replaceable_;  // with force: what stood there
  Descriptor device_fd_ = -1;
  std::optional<OutputFile> file_;
  std::optional<FdSink> stream_;
};

}  // namespace brevox::detail::cli
