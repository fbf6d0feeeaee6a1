#include "cli/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace brevox::detail::cli {
namespace {

// The line never reaches the terminal's last column, so it cannot wrap.
TEST(ProgressTextTest, FitsTheTerminal) {
  const std::uint64_t mib = 1024 * 1024;
  EXPECT_EQ(ProgressText("a.txt", 3 * mib, 6 * mib, 2.0, 80), "bvx: a.txt: 3.0 MiB  50%  1.6 MB/s");

  const std::string long_name = std::string(30, 'a') + "/middle/" + std::string(30, 'z') + ".dat";
  struct Case {
    unsigned columns;
    std::string expected;
  };
  for (const Case& c : {Case{60, "bvx: aaaaaaaaaaaaa...zzzzzzzzzz.dat: 3.0 MiB  50%  1.6 MB/s"},
                        Case{40, "bvx: aaa....dat: 3.0 MiB  50%  1.6 MB/s"}, Case{20, "bvx: : 3.0 MiB  50%"},
                        Case{1, ""}, Case{0, ""}}) {
    SCOPED_TRACE(c.columns);
    const std::string text = ProgressText(long_name, 3 * mib, 6 * mib, 2.0, c.columns);
    EXPECT_EQ(text, c.expected);
    EXPECT_LT(text.size(), std::max(c.columns, 1u));
  }
}

// A name is shown as messages show it: control characters escaped (a name
// must not drive the terminal), and cut only between whole characters.
TEST(ProgressTextTest, NamesAreEscapedAndCutBetweenCharacters) {
  const std::uint64_t mib = 1024 * 1024;
  EXPECT_EQ(ProgressText("a\x1b[31mred", 3 * mib, 6 * mib, 2.0, 80), "bvx: a\\x1B[31mred: 3.0 MiB  50%  1.6 MB/s");
  std::string accents;
  for (int i = 0; i < 30; ++i) accents += "\xC3\xA9";  // é
  EXPECT_EQ(ProgressText(accents, 3 * mib, 6 * mib, 2.0, 40),
            "bvx: \xC3\xA9...\xC3\xA9\xC3\xA9: 3.0 MiB  50%  1.6 MB/s");
  EXPECT_EQ(ProgressText(accents, 3 * mib, 6 * mib, 2.0, 34), "bvx: \xC3\xA9\xC3\xA9: 3.0 MiB  50%  1.6 MB/s");
}

}  // namespace
}  // namespace brevox::detail::cli
