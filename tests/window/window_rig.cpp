#include "tests/window/window_rig.h"

#include "container/file_operations.h"

namespace brevox::detail::test {

void CompressForTest(const QString& path, const std::string& password) {
  PlainSharedState state;
  state.SetPassword(password);
  state.SetScrambleFlag(password.empty() ? 0 : 1);
  if (CompressFile(PathToBytes(path), state) != std::nullopt) qFatal("cannot compress test file");
}

}  // namespace brevox::detail::test
