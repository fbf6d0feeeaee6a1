// One output per run: a file claimed for one input is refused to every
// other, under whatever spelling leads to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/outputs.h"
#include "tests/support/temp_dir.h"

namespace brevox::detail::cli {
namespace {

namespace fs = std::filesystem;

TEST(OutputClaimsTest, AFileIsClaimedOnceUnderEverySpelling) {
  test::TempDir dir;
  const std::string folder = dir.Path().string();
  OutputClaims claims;
  EXPECT_TRUE(claims.Claim(folder + "/a"));
  EXPECT_FALSE(claims.Claim(folder + "/a"));
  EXPECT_FALSE(claims.Claim(folder + "/./a")) << "another spelling of the folder";
  EXPECT_TRUE(claims.Claim(folder + "/b"));

  // A second name found, once the first output exists, to lead to it: a
  // case-insensitive folder's "A" for "a" (on Windows; a hard link made
  // afterwards stands in for it elsewhere). The written file is known by
  // its identity.
  dir.Write("a", "the output written for the first input");
  claims.Written(folder + "/a");
#ifdef _WIN32
  EXPECT_FALSE(claims.Claim(folder + "/A"));
#endif
  fs::create_hard_link(dir.Path() / "a", dir.Path() / "a-link");
  EXPECT_FALSE(claims.Claim(folder + "/a-link"));

  // An existing file is known by its identity from the first claim on.
  dir.Write("c", "an existing file");
  fs::create_hard_link(dir.Path() / "c", dir.Path() / "c-link");
  EXPECT_TRUE(claims.Claim(folder + "/c"));
  EXPECT_FALSE(claims.Claim(folder + "/c-link"));
}

}  // namespace
}  // namespace brevox::detail::cli
