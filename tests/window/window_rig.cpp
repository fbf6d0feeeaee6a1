#include "window_rig.h"

#include "file_operations.h"

namespace brevox::testing {

void CompressForTest(const QString& path, const std::string& password) {
  PlainSharedState state;
  state.SetPassword(password);
  state.ScrambleFlag = password.empty() ? 0 : 1;
  if (CompressFile(PathToBytes(path), state) != FileOutcome::kDone) qFatal("cannot compress test file");
}

}  // namespace brevox::testing
