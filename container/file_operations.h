// Whole-file operations: a file into its .bvx companion and back.
//
// Both report progress in the shared log and raise BrevoxError (FileError,
// DamagedFileError) for anything that must end the batch. Neither ever
// leaves a partly written file: output goes to a temporary file that
// replaces the target only once it is complete and on disk, and a source is
// deleted only after that.
#pragma once

#include <string>

#include "shared_state.h"

namespace brevox {

// How an operation that raised no error ended.
enum class FileOutcome {
  kDone,
  kEmptyOriginal,      // nothing to compress; no file made
  kNotCompressedFile,  // "This is not a Brevox File"
  kPasswordRequested,  // scrambled, no password yet: the user was asked
  kExistingNewer,      // target as new or newer: left alone
  kChecksumError,      // wrong password or damaged first block
};

// Writes path + ".bvx", scrambled when bit 0 of ScrambleFlag is set.
FileOutcome CompressFile(const std::string& path, SharedState& state);

// Recreates the original at TargetDirectory + stored name.
FileOutcome DecompressFile(const std::string& path, SharedState& state);

}  // namespace brevox
