// Errors raised by the whole-file operations. Each one ends the operation
// (and the rest of a batch); its text is what the user is shown.
#pragma once

#include <string>

#include <brevox/brevox.h>

namespace brevox {

class BrevoxError : public Error {
 public:
  using Error::Error;
};

// A failing file service; the text carries the path and the system's reason,
// e.g. "Cannot open /x/y: Permission denied".
class FileError : public BrevoxError {
 public:
  using BrevoxError::BrevoxError;
};

// A compressed file whose contents cannot be what a writer produced.
class DamagedFileError : public BrevoxError {
 public:
  using BrevoxError::BrevoxError;
};

// Builds "<action> <path>: <strerror(err)>".
std::string SystemErrorText(const std::string& action, const std::string& path, int err);

}  // namespace brevox
