// Where bvx writes one output: standard output, a character device (such as
// /dev/null) or a FIFO that -o names (written into, never replaced), or a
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
  // existing one by its identity too (so two spellings of it on a
  // case-insensitive or bind-mounted folder are one).
  // `entry` is what stands at the path now (a final link not followed).
  bool Claim(const std::string& path, const std::optional<FileIdentity>& entry);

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

class OutputTarget {
 public:
  // "-" is standard output. For a path, a character device is written into,
  // and so is a FIFO (or pipe) when the user named it (`named`: -o);
  // anything else gets a new file, which with `force` replaces whatever is
  // there now (but a directory) and otherwise only takes a free name. Even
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
  // Completes the output: flushes it and gives a file its name (raising
  // TargetTakenError when a file it must not replace is there), on disk
  // when `durability` says so.
  void Commit(Durability durability);
  // The same for a file whose source is to be removed: it joins `batch`,
  // which removes the source once the file is on disk.
  void Commit(OutputBatch& batch, const std::string& source_path, const InputFile& source);

 private:
  enum class Kind { kStdout, kStream, kFile };  // kStream: a device or FIFO, written into

  Kind kind_ = Kind::kFile;
  bool device_ = false;  // a character device
  std::string path_;
  std::optional<FileInfo> entry_;
  std::optional<FileIdentity> replaceable_;  // with force: what stood there
  Descriptor device_fd_ = -1;
  std::optional<OutputFile> file_;
  std::optional<FdSink> stream_;
};

}  // namespace brevox::detail::cli
