// The window program's whole-file operations: a file into its .bvx companion
// and back, reporting progress in the host's log.
//
// Refusals that leave everything as it was end the operation normally and
// are returned ("This is not a Brevox File", "Existing file ... is same or
// newer!", "Existing file ... kept: ... claims a time in the future!",
// "Checksum ERROR", an empty original, a password request); file
// errors and damage raise a brevox::Error (FileError, DamagedFileError),
// which ends the batch. Neither ever leaves a partly written file: output
// goes to a temporary file that replaces the target only once it is complete
// and on disk, and a source is deleted only after that.
#pragma once

#include <optional>
#include <string>

#include "container/operation_host.h"
#include "container/operation_rules.h"

namespace brevox::detail {

// Nothing when the file was converted; otherwise why it was left alone:
// kEmpty, kNotCompressed, kNoPassword (the user was asked for one),
// kChecksumMismatch, kExistingNewer for a target as new or newer (a .bvx
// holding a version as new or newer), or kFutureTime for a stored time
// that would replace an existing file from the future.
using FileOutcome = std::optional<Refusal>;

// The log line after a file that carries no content check was restored.
inline constexpr char kFirstBlockOnlyLine[] = "Only the first block could be checked!";

// The log line after the first output into a folder removed `count`
// temporary files that killed runs left there (container/leftover_files.h).
inline std::string LeftoversLine(std::size_t count) {
  return std::to_string(count) + " leftover temporary file(s) deleted!";
}

// Writes path + ".bvx" with the content check, scrambled when bit 0 of the
// host's ScrambleFlag is set. An existing .bvx is replaced unless it holds
// a version as new as the file or newer.
FileOutcome CompressFile(const std::string& path, OperationHost& host);

// Recreates the original at TargetDirectory + stored name, replacing only
// an older file, and none when the stored time lies in the future.
FileOutcome DecompressFile(const std::string& path, OperationHost& host);

}  // namespace brevox::detail
