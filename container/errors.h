// Errors raised by the container code. Every one is a brevox::Error (the
// library's public error type) whose text is what the user is shown; each
// ends the operation, and in the window the rest of its batch.
#pragma once

#include <string>

#include <brevox/brevox.h>

namespace brevox::detail {

// A failing file service; the text carries the path and the system's reason,
// e.g. "Cannot open /x/y: Permission denied".
class FileError : public Error {
 public:
  using Error::Error;
};

// A compressed file whose contents cannot be what a writer produced.
class DamagedFileError : public Error {
 public:
  using Error::Error;
};

}  // namespace brevox::detail
