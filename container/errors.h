// Errors raised by the container code: the library's public error types
// (brevox::Error and the classes beside it in <brevox/brevox.h>), each
// with the status code the C interface reports for it and a text that is
// what the user is shown. Each ends the operation, and in the window the
// rest of its batch.
#pragma once

#include <string>

#include <brevox/brevox.h>

#include "container/platform/system_error.h"

namespace brevox::detail {

// A failing file service, with the system's reason and error number:
// "Cannot open /x/y: Permission denied".
inline FileError SystemFileError(const std::string& action, const std::string& path, int err) {
  return FileError(SystemErrorText(action, path, err), BREVOX_E_IO, err);
}

}  // namespace brevox::detail
