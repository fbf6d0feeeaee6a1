#include "ui/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/bvx_names.h"
#include "tests/support/bvx_file.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_dir.h"
#include "ui/shared_state.h"

namespace brevox::detail {
namespace {

using Lines = std::vector<std::string>;

TEST(SharedStateTest, PasswordGivenComparesAboveASingleSpace) {
  struct Case {
    std::string password;
    bool given;
  };
  for (const Case& c :
       {Case{"", false}, Case{" ", false}, Case{"\t", false}, Case{"\tabc", false}, Case{std::string("\0x", 2), false},
        Case{"  ", true}, Case{" a", true}, Case{"a", true}, Case{"!", true}, Case{"\xE9", true}}) {
    PlainSharedState state;
    state.SetPassword(c.password);
    EXPECT_EQ(state.PasswordGiven(), c.given) << "'" << c.password << "'";
  }
}

TEST(SharedStateTest, InitialStateAndLogOperations) {
  PlainSharedState state;
  EXPECT_EQ(state.Password(), "");
  EXPECT_EQ(state.ScrambleFlag(), 0);
  EXPECT_EQ(state.TargetDirectory(), "");
  EXPECT_TRUE(state.DeleteOriginal());
  EXPECT_TRUE(state.DeleteCompressed());

  LogView& log = state.Log();
  EXPECT_FALSE(log.Visible());
  EXPECT_EQ(log.Lines(), (Lines{"", ""}));
  log.ReplaceLast("x");
  EXPECT_EQ(log.Lines(), (Lines{"", "x"}));
  log.Clear();
  log.ReplaceLast("first");
  EXPECT_EQ(log.Lines(), (Lines{"first"})) << "replacing on an empty log adds the line";
  log.Append("second");
  log.Show();
  EXPECT_TRUE(log.Visible());
  EXPECT_EQ(log.Lines(), (Lines{"first", "second"}));
  EXPECT_THROW(state.RequestPassword(), PasswordRequestError);
}

TEST(StandardKeyTest, FirstLineOfReadmeBesideTheProgram) {
  struct Case {
    const char* name;
    std::string content;  // "-" : no file at all
    std::string password;
    bool loaded;
  };
  const std::vector<Case> cases = {
      {"no file", "-", "", false},
      {"CR LF line end", "key one\r\nsecond line\r\n", "key one", true},
      {"LF line end, as Linux text files have", "key\nsecond\n", "key", true},
      {"CR line end", "key\rsecond\n", "key", true},
      {"code-page bytes are kept as they are", "cl\xE9\x80\n", "cl\xE9\x80", true},
      {"byte 26 ends the text",
       std::string("ab\x1A"
                   "cd",
                   5),
       "ab", true},
      {"no line end", "plain", "plain", true},
      {"empty first line", "\r\nkey", "", false},
      {"single space", " \r\n", " ", false},
      {"leading tab", "\tkey\r\n", "\tkey", false},
      {"long line is read whole", std::string(5000, 'k') + "\r\n", std::string(5000, 'k'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    if (c.content != "-") dir.Write("readme.txt", c.content);
    PlainSharedState state;
    state.SetScrambleFlag(7);
    LoadStandardKey(state, dir / "brevox");
    EXPECT_EQ(state.Password(), c.password);
    EXPECT_EQ(state.StandardKeyLoaded(), c.loaded);
    EXPECT_EQ(state.ScrambleFlag(), c.loaded ? 1 : 0);
  }
}

TEST(CommandLineTest, DirectionFollowsTheFirstBvxNearTheEnd) {
  struct Case {
    std::string path;
    bool compressed;
  };
  for (const Case& c :
       {Case{"/d/file.bvx", true}, Case{"/d/file.BVX", true}, Case{"/d/file.bvxz", true}, Case{"/d/file.BVX1", true},
        Case{"/d/file.bvx.txt", false}, Case{"/d/file.Bvx", false}, Case{"/d/file.bVX", false},
        Case{"/d/file.bvxzz", false}, Case{"/d/file.txt", false}, Case{"/a.bvx/file.bvx", false},
        Case{"/a.BVX/file.bvx", true}, Case{"/a.bvx/file.BVX", true}, Case{".bvx", true}, Case{"bvx", false}}) {
    EXPECT_EQ(IsCommandLineCompressedPath(c.path), c.compressed) << c.path;
  }
}

// Each front end's rule for a .bvx name: bvx and drops take the suffix in
// any case, the Decompress dialog only ".bvx" (anywhere in the path).
TEST(CommandLineTest, EachFrontEndHasItsOwnBvxNameRule) {
  struct Case {
    std::string name;
    bool suffix;
    std::string without;
    bool dialog;
  };
  for (const Case& c : {Case{"a.bvx", true, "a", true}, Case{"a.BVX", true, "a", false},
                        Case{"a.Bvx", true, "a", false}, Case{"a.bvx.txt", false, "a.bvx.txt", true},
                        Case{"a.bvxz", false, "a.bvxz", true}, Case{".BVX", true, ".BVX", false},
                        Case{"bvx", false, "bvx", false}, Case{"a.b\xC3\xBCx", false, "a.b\xC3\xBCx", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HasCompressedSuffix(c.name), c.suffix);
    EXPECT_EQ(WithoutCompressedSuffix(c.name), c.without);
    EXPECT_EQ(IsDialogCompressedPath(c.name), c.dialog);
  }
}

TEST(CommandLineTest, ArgumentsAreJoinedWithSingleSpaces) {
  EXPECT_EQ(JoinArguments({"/home/me/My", "Documents/file.txt"}), "/home/me/My Documents/file.txt");
  EXPECT_EQ(JoinArguments({"one"}), "one");
  EXPECT_EQ(JoinArguments({"a", "", "b"}), "a  b");
}

TEST(CommandLineTest, CompressAndDecompressForceTheDeleteOptions) {
  test::TempDir dir;
  dir.Write("notes.txt", "some notes, some notes");
  test::RecordingState state;
  state.SetDeleteOriginal(false);
  state.SetDeleteCompressed(false);
  state.log.events.clear();

  ASSERT_EQ(RunCommandLine(state, dir / "notes.txt"), std::nullopt);
  EXPECT_FALSE(dir.Exists("notes.txt"));
  ASSERT_TRUE(dir.Exists("notes.txt.bvx"));
  EXPECT_EQ(state.log.events.front(), "append: " + dir / "notes.txt" + " is being compressed...");
  EXPECT_EQ(state.Log().Lines().back(), "Original file deleted!");

  // Decompression writes beside the compressed file, whatever the current
  // directory is.
  state.log.events.clear();
  ASSERT_EQ(RunCommandLine(state, dir / "notes.txt.bvx"), std::nullopt);
  EXPECT_EQ(state.TargetDirectory(),
            dir.Path().string() + static_cast<char>(std::filesystem::path::preferred_separator));
  EXPECT_TRUE(state.DeleteCompressed());
  EXPECT_EQ(state.log.events.front(), "append: " + dir / "notes.txt.bvx" + " is being decompressed...");
  EXPECT_EQ(state.log.events[1], "replace: Decompressing File: notes.txt");
  EXPECT_EQ(dir.Read("notes.txt"), test::ToBytes("some notes, some notes"));
  EXPECT_FALSE(dir.Exists("notes.txt.bvx"));
}

}  // namespace
}  // namespace brevox::detail
