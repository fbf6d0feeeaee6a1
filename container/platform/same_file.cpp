// Whether two names or descriptors lead to one file, by what the platform
// says of each.
#include "container/platform/file_info.h"

namespace brevox::detail {
namespace {

bool BothSame(const std::optional<FileInfo>& a, const std::optional<FileInfo>& b) {
  return a && b && SameFile(a->identity, b->identity);
}

}  // namespace

bool SameFileAsDescriptor(const std::string& path, Descriptor fd) {
  return BothSame(FindTarget(path), DescribeDescriptor(fd));
}

bool SameFileDescriptors(Descriptor a, Descriptor b) { return BothSame(DescribeDescriptor(a), DescribeDescriptor(b)); }

bool SameFileAsInput(const std::string& path, const std::string& input) {
  return input == "-" ? SameFileAsDescriptor(path, kStandardInput) : SameFile(path, input);
}

bool SameFile(const std::string& a, const std::string& b) { return BothSame(FindTarget(a), FindTarget(b)); }

}  // namespace brevox::detail
