// The window program's whole-file operations: a file into its .bvx companion
// and back, reporting progress in the host's log.
//
// Refusals that leave everything as it was end the operation normally and
// are returned ("This is not a Brevox File", "Existing file ... is same or
// newer!", "Checksum ERROR", an empty original, a password request); file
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
// kChecksumMismatch, or kExistingNewer for a target as new or newer.
using FileOutcome = std::optional<Refusal>;

// Writes path + ".bvx", scrambled when bit 0 of the host's ScrambleFlag is set.
FileOutcome CompressFile(const std::string& path, OperationHost& host);

// Recreates the original at TargetDirectory + stored name.
FileOutcome DecompressFile(const std::string& path, OperationHost& host);

}  // namespace brevox::detail
