// The main window's flows, with no toolkit: the handlers' steps, log lines,
// prompts and batches, what start-up hands over, drops and closing. The
// same tests run on Linux and, as a Windows program, under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "container/platform/paths.h"
#include "tests/ui/form_rig.h"
#include "ui/startup_run.h"

namespace brevox::detail::test {
namespace {

using C = Form1Control;

// "a.txt.bvx -> 41%" without the figure, which the coder decides.
std::string RatioLine(const std::string& line) { return line.substr(0, line.find(" -> ") + 4) + "N%"; }

Lines Ratios(Lines lines) {
  for (std::string& line : lines) {
    if (line.find(" -> ") != std::string::npos && line.back() == '%') line = RatioLine(line);
  }
  return lines;
}

using MainFormTest = FormTest;

TEST_F(MainFormTest, OpensAsDrawn) {
  PlainForm form;
  PlainForm::Plain(form);
  for (const Form1Layout& layout : kForm1Controls) {
    SCOPED_TRACE(layout.name);
    // "Standard encryption" is start-up's to show; without a key it is not.
    EXPECT_EQ(form.At(layout.id).visible, layout.visible && layout.id != C::kCBstandardpw);
    EXPECT_EQ(form.At(layout.id).checked, layout.checked);
  }
  EXPECT_EQ(form.Log(), (Lines{"", ""}));
  EXPECT_EQ(form.memo.lines, (Lines{"", ""}));
  EXPECT_FALSE(form.memo.visible);
  EXPECT_TRUE(form.State().DeleteOriginal());
  EXPECT_TRUE(form.State().DeleteCompressed());
  EXPECT_EQ(form.State().ScrambleFlag(), 0);
  EXPECT_TRUE(form.prompts.errors.empty());
}

TEST_F(MainFormTest, CompressAndDecompressABatch) {
  const std::string a = SampleText("alpha");
  const std::string b = SampleText("beta");
  Write("a.txt", a);
  Write("b.txt", b);
  PlainForm form;
  PlainForm::Plain(form);

  form.prompts.choices = {Files{dir / "a.txt", dir / "b.txt"}};
  form.Press(C::kBnOpen);
  ASSERT_EQ(form.prompts.requests.size(), 1u);
  EXPECT_EQ(form.prompts.requests[0].title, "Select file for compressing");
  EXPECT_EQ(form.prompts.requests[0].filter, "all files|*.*");
  EXPECT_TRUE(form.memo.visible);
  const Lines compressed = {"Compressing... ", "a.txt.bvx -> N%", "Original file deleted!", "b.txt.bvx -> N%",
                            "Original file deleted!"};
  EXPECT_EQ(Ratios(form.Log()), compressed);
  EXPECT_EQ(Ratios(form.memo.lines), compressed);
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_FALSE(Exists("b.txt"));
  EXPECT_EQ(FlagsByte("a.txt.bvx"), 0);

  form.prompts.choices = {Files{dir / "a.txt.bvx", dir / "b.txt.bvx"}};
  form.Press(C::kBnDecode);
  EXPECT_EQ(form.prompts.requests.at(1).title, "Decompress");
  EXPECT_EQ(form.prompts.requests.at(1).filter, "bvx files|*.bvx");
  EXPECT_EQ(form.Log(),
            (Lines{"a.txt decompressed (1 kBytes).", "b.txt decompressed (1 kBytes).", "Compressed file(s) deleted!"}));
  EXPECT_EQ(Read("a.txt"), a);
  EXPECT_EQ(Read("b.txt"), b);
  EXPECT_FALSE(Exists("a.txt.bvx"));
  EXPECT_TRUE(form.prompts.errors.empty());
  // Each batch held input from its first file to its last.
  EXPECT_EQ(form.busy.holds, 2);
  EXPECT_EQ(form.busy.releases, 2);
  EXPECT_FALSE(form.Busy().Running());
}

TEST_F(MainFormTest, CancelledDialogs) {
  struct Case {
    C button;
    bool keeps_lines;
  };
  for (const Case c : {Case{C::kBnOpen, true}, Case{C::kBnDecode, false}}) {
    SCOPED_TRACE(LayoutOf(c.button).name);
    TempDir folder;
    PlainForm form;
    PlainForm::Plain(form);
    form.prompts.choices = {Files{folder.Write("a.txt", "x")}, std::nullopt};
    form.Press(C::kBnOpen);
    const Lines before = form.Log();
    ASSERT_EQ(before.size(), 3u);

    form.Press(c.button);
    EXPECT_EQ(form.prompts.requests.size(), 2u);
    EXPECT_FALSE(form.memo.visible);
    EXPECT_EQ(form.Log(), c.keeps_lines ? before : Lines{});
    ChangeDirectory(dir.Path().string());
  }
}

TEST_F(MainFormTest, DialogsRememberTheirFileAndMoveTheCurrentDirectory) {
  const std::string first = Write("sub/one.txt", "1");
  Write("sub/two.txt", "2");
  const std::string folder = (dir.Path() / "sub").string();
  PlainForm form;
  PlainForm::Plain(form);
  form.At(C::kCBdeleteorg).checked = false;

  const std::string started_in = CurrentDirectory();
  form.prompts.choices = {Files{first, dir / "sub/two.txt"}, std::nullopt, std::nullopt};
  form.Press(C::kBnOpen);
  EXPECT_TRUE(std::filesystem::equivalent(CurrentDirectory(), folder));
  form.Press(C::kBnOpen);
  form.Press(C::kBnDecode);
  const auto& requests = form.prompts.requests;
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].file_name, "");
  EXPECT_EQ(requests[0].directory, started_in);
  EXPECT_EQ(requests[1].file_name, first);
  EXPECT_EQ(requests[1].directory, folder);
  // Each dialog keeps its own file name; a cancelled one keeps it too.
  EXPECT_EQ(requests[2].file_name, "");
  EXPECT_EQ(requests[2].directory, folder);
}

TEST_F(MainFormTest, FolderOfAFile) {
  const std::string here = CurrentDirectory();
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  EXPECT_EQ(FolderOf(dir / "a.txt"), dir.Path().string());
  EXPECT_EQ(FolderOf("a.txt"), here);
  EXPECT_EQ(FolderOf(std::string("sub") + separator + "a.txt"), (std::filesystem::path(here) / "sub").string());
#ifdef _WIN32
  EXPECT_EQ(FolderOf("C:\\a.txt"), "C:\\");
  EXPECT_EQ(FolderOf("C:\\d\\a.txt"), "C:\\d");
#else
  EXPECT_EQ(FolderOf("/a.txt"), "/");
  EXPECT_EQ(FolderOf("/d/a.txt"), "/d");
#endif
}

TEST_F(MainFormTest, PasswordCheckedButEmptyCompressesAtOnce) {
  Write("a.txt", SampleText("a"));
  PlainForm form;
  PlainForm::Plain(form);
  form.Press(C::kCbpw);
  EXPECT_TRUE(form.At(C::kEdpw).visible);
  form.prompts.choices = {Files{dir / "a.txt"}};
  form.Press(C::kBnOpen);
  EXPECT_FALSE(form.At(C::kGBpw).visible);
  EXPECT_EQ(FlagsByte("a.txt.bvx"), 0);
}

TEST_F(MainFormTest, TheRetypedPasswordMustMatch) {
  const std::string text = SampleText("secret things");
  Write("a.txt", text);
  PlainForm form;
  PlainForm::Plain(form);
  form.Press(C::kCbpw);
  EXPECT_EQ(form.focus, C::kEdpw);
  form.Type(C::kEdpw, "Sesame");
  form.prompts.choices = {Files{dir / "a.txt"}};
  form.Press(C::kBnOpen);
  EXPECT_TRUE(form.At(C::kGBpw).visible);
  EXPECT_EQ(form.focus, C::kEdit1);
  EXPECT_EQ(form.Log(), Lines{"Compressing... "});

  form.Type(C::kEdit1, "sesame");
  form.Press(C::kBnPWOK);
  EXPECT_EQ(form.prompts.beeps, 1);
  EXPECT_TRUE(form.At(C::kGBpw).visible);
  EXPECT_FALSE(Exists("a.txt.bvx"));

  form.Type(C::kEdit1, "Sesame");
  form.Press(C::kBnPWOK);
  EXPECT_EQ(form.prompts.beeps, 1);
  EXPECT_FALSE(form.At(C::kGBpw).visible);
  EXPECT_EQ(FlagsByte("a.txt.bvx"), 1);
  EXPECT_EQ(form.Log().back(), "Original file deleted!");
  EXPECT_EQ(ReadBack("a.txt.bvx", "Sesame"), text);

  // "Cancel" only hides the box; the retyped text stays.
  form.At(C::kGBpw).visible = true;
  form.Press(C::kBnPWcancel);
  EXPECT_FALSE(form.At(C::kGBpw).visible);
  EXPECT_EQ(form.At(C::kEdit1).text, "Sesame");
}

TEST_F(MainFormTest, TheScrambleFlagOutlivesThePasswordBox) {
  Write("s.txt", SampleText("scrambled"));
  CompressAside(dir / "s.txt", "pw");
  const std::string later = SampleText("later");
  Write("later.txt", later);
  PlainForm form;
  PlainForm::Plain(form);
  form.Press(C::kCbpw);
  form.Type(C::kEdpw, "pw");
  form.Press(C::kCbpw);
  EXPECT_FALSE(form.At(C::kEdpw).visible);

  form.prompts.choices = {Files{dir / "s.txt.bvx"}, Files{dir / "later.txt"}};
  form.Press(C::kBnDecode);
  EXPECT_TRUE(Exists("s.txt"));
  form.Press(C::kBnOpen);
  EXPECT_FALSE(form.At(C::kGBpw).visible);
  EXPECT_EQ(FlagsByte("later.txt.bvx"), 1);
  EXPECT_EQ(ReadBack("later.txt.bvx", "pw"), later);
}

TEST_F(MainFormTest, ThePasswordRequiredBoxRunsTheSelectionAgain) {
  const std::string text = SampleText("locked");
  Write("s.txt", text);
  CompressAside(dir / "s.txt", "open sesame");
  Write("plain.txt", "no mark");
  PlainForm form;
  PlainForm::Plain(form);

  form.prompts.choices = {Files{dir / "s.txt.bvx", dir / "plain.txt"}};
  form.Press(C::kBnDecode);
  EXPECT_TRUE(form.At(C::kGBpw2).visible);
  EXPECT_EQ(form.focus, C::kEdpw2);
  EXPECT_FALSE(Exists("s.txt"));
  EXPECT_EQ(form.State().ScrambleFlag(), 1);
  EXPECT_EQ(form.Log(), Lines{}) << "plain.txt has no .bvx in its path: skipped";

  // Every change of the box's field is the password.
  form.Type(C::kEdpw2, "open sesame");
  EXPECT_EQ(form.State().Password(), "open sesame");
  // "OK" runs the whole selection again, without the .bvx test.
  form.Press(C::kBnOK2);
  EXPECT_FALSE(form.At(C::kGBpw2).visible);
  // Its "Decompressing... " gave way to the first file's progress.
  EXPECT_EQ(form.Log(),
            (Lines{"s.txt decompressed (1 kBytes).", "Compressed file(s) deleted!", "This is not a Brevox File"}));
  EXPECT_EQ(Read("s.txt"), text);

  form.At(C::kGBpw2).visible = true;
  form.Press(C::kBncancel2);
  EXPECT_FALSE(form.At(C::kGBpw2).visible);
  EXPECT_EQ(form.At(C::kEdpw2).text, "open sesame");
}

TEST_F(MainFormTest, DecompressSkipsPathsWithoutBvx) {
  struct Case {
    std::string file;
    bool read;
  };
  for (const Case& c : {Case{"plain.txt", false}, Case{"PLAIN.BVX", false}, Case{"plain.bvx", true},
                        Case{"plain.bvx.txt", true}, Case{"old.bvx/plain.txt", true}}) {
    SCOPED_TRACE(c.file);
    TempDir folder;
    PlainForm form;
    PlainForm::Plain(form);
    form.prompts.choices = {Files{folder.Write(c.file, "not compressed")}};
    form.Press(C::kBnDecode);
    EXPECT_EQ(form.Log(), c.read ? Lines{"This is not a Brevox File"} : Lines{});
    ChangeDirectory(dir.Path().string());
  }
}

TEST_F(MainFormTest, AFileErrorEndsTheBatchAndTheWindowGoesOn) {
  for (const bool decode : {false, true}) {
    SCOPED_TRACE(decode ? "Decompress" : "Compress");
    TempDir folder;
    for (const char* name : {"a.txt", "c.txt"}) {
      folder.Write(name, SampleText(name));
      if (decode) CompressAside(folder / name);
    }
    const std::string suffix = decode ? ".bvx" : "";
    const std::string missing = folder / ("missing.txt" + suffix);
    PlainForm form;
    PlainForm::Plain(form);
    form.prompts.choices = {Files{folder / ("a.txt" + suffix), missing, folder / ("c.txt" + suffix)}};
    form.Press(decode ? C::kBnDecode : C::kBnOpen);

    ASSERT_EQ(form.prompts.errors.size(), 1u);
    // The error's text, with a full stop added.
    EXPECT_EQ(form.prompts.errors[0].rfind("Cannot open " + missing + ": ", 0), 0u) << form.prompts.errors[0];
    EXPECT_EQ(form.prompts.errors[0].back(), '.');
    EXPECT_TRUE(folder.Exists(decode ? "c.txt.bvx" : "c.txt"));
    EXPECT_FALSE(folder.Exists(decode ? "a.txt.bvx" : "a.txt"));
    EXPECT_FALSE(form.Busy().Running());
    form.prompts.choices = {std::nullopt};
    form.Press(C::kBnOpen);
    EXPECT_EQ(form.prompts.requests.size(), 2u);
    ChangeDirectory(dir.Path().string());
  }
}

TEST_F(MainFormTest, PasswordAndStandardEncryptionUncheckEachOther) {
  PlainForm form;
  PlainForm::Plain(form);
  form.At(C::kCBstandardpw) = {true, true, ""};

  form.Press(C::kCbpw);
  EXPECT_TRUE(form.At(C::kCbpw).checked);
  EXPECT_FALSE(form.At(C::kCBstandardpw).checked);
  EXPECT_TRUE(form.At(C::kEdpw).visible);
  EXPECT_EQ(form.focus, C::kEdpw);
  EXPECT_EQ(form.State().ScrambleFlag(), 0) << "unchecking leaves the flag alone";
  form.Type(C::kEdpw, "kept");

  form.Press(C::kCBstandardpw);
  EXPECT_FALSE(form.At(C::kCbpw).checked);
  EXPECT_FALSE(form.At(C::kEdpw).visible);
  EXPECT_EQ(form.State().ScrambleFlag(), 1);
  EXPECT_EQ(form.State().Password(), "kept");

  // Unchecking "Standard encryption" changes nothing else.
  form.State().SetScrambleFlag(0);
  form.Press(C::kCBstandardpw);
  EXPECT_FALSE(form.At(C::kCbpw).checked);
  EXPECT_EQ(form.State().ScrambleFlag(), 0);
  // Unchecking "Password" hides the edit.
  form.Press(C::kCbpw);
  form.Press(C::kCbpw);
  EXPECT_FALSE(form.At(C::kEdpw).visible);
}

TEST_F(MainFormTest, StandardKeyFromStartUp) {
  struct Case {
    std::string readme;  // "-": none
    bool loaded;
  };
  for (const Case& c : {Case{"-", false}, Case{"the key\r\n", true}, Case{" \r\n", false}}) {
    SCOPED_TRACE(c.readme);
    TempDir folder;
    if (c.readme != "-") folder.Write("readme.txt", c.readme);
    const std::string text = SampleText("keyed");
    folder.Write("a.txt", text);
    PlainForm form;
    StartupState start;
    form.Create(start, RunStartup(start, folder / "brevox", {}));
    form.shown = true;
    EXPECT_TRUE(form.prompts.errors.empty());
    EXPECT_EQ(form.At(C::kCBstandardpw).visible, c.loaded);
    EXPECT_EQ(form.At(C::kCBstandardpw).checked, c.loaded);
    EXPECT_FALSE(form.At(C::kCbpw).checked);
    EXPECT_FALSE(form.At(C::kEdpw).visible);
    EXPECT_EQ(form.State().ScrambleFlag(), c.loaded ? 1 : 0);

    // With the key every compression is scrambled with it, without a
    // retype box.
    form.prompts.choices = {Files{folder / "a.txt"}};
    form.Press(C::kBnOpen);
    EXPECT_FALSE(form.At(C::kGBpw).visible);
    EXPECT_EQ(folder.Read("a.txt.bvx").at(2), c.loaded ? 1 : 0);
    ChangeDirectory(dir.Path().string());
  }
}

TEST_F(MainFormTest, ACommandLineErrorLeavesItsStateToTheWindow) {
  struct Case {
    std::string argument;
    std::string error;
    std::string log_line;
    bool decompressing;
  };
  const std::vector<Case> cases = {
      {"s.txt.bvx", "A password is required to decompress %.", "% is being decompressed...", true},
      {"missing.txt", "Cannot open %: ", "% is being compressed...", false},
  };
  Write("s.txt", SampleText("s"));
  CompressAside(dir / "s.txt", "pw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const std::string path = dir / c.argument;
    const auto with_path = [&path](std::string text) { return text.replace(text.find('%'), 1, path); };
    PlainForm form;
    form.At(C::kCBdeleteorg).checked = false;
    form.At(C::kCBdeletebvx).checked = false;
    StartupState start;
    const StartupResult result = RunStartup(start, dir / "brevox", {path});
    ASSERT_FALSE(result.Finished());
    form.Create(start, result);

    ASSERT_EQ(form.prompts.errors.size(), 1u);
    EXPECT_EQ(form.prompts.errors[0].rfind(with_path(c.error), 0), 0u) << form.prompts.errors[0];
    EXPECT_EQ(form.Log(), (Lines{"", "", with_path(c.log_line)}));
    EXPECT_TRUE(form.memo.visible);
    EXPECT_EQ(form.At(C::kGBpw2).visible, c.decompressing);
    EXPECT_EQ(form.State().TargetDirectory(), c.decompressing ? DirectoryPrefix(path) : "");
    EXPECT_EQ(form.State().ScrambleFlag(), c.decompressing ? 1 : 0);
    // Command-line mode turns on the option it needs; the other keeps its
    // value from start-up, where both are on.
    EXPECT_TRUE(form.State().DeleteOriginal());
    EXPECT_TRUE(form.State().DeleteCompressed());
    EXPECT_TRUE(Exists("s.txt.bvx"));

    // "Decompress" opens with the argument's path, when it was one to
    // decompress.
    form.shown = true;
    form.prompts.choices = {std::nullopt};
    form.Press(C::kBnDecode);
    EXPECT_EQ(form.prompts.requests.at(0).file_name, c.decompressing ? path : "");
  }
}

TEST_F(MainFormTest, AKeyFileReadErrorEndsStartUpBeforeCommandLineMode) {
  std::filesystem::create_directory(dir.Path() / "readme.txt");
  Write("a.txt", "a");
  PlainForm form;
  StartupState start;
  const StartupResult result = RunStartup(start, dir / "brevox", {dir / "a.txt"});
  EXPECT_FALSE(result.command_line_ran);
  form.Create(start, result);
  ASSERT_EQ(form.prompts.errors.size(), 1u);
  EXPECT_EQ(form.prompts.errors[0].rfind("Cannot read " + dir / "readme.txt" + ": ", 0), 0u);
  EXPECT_EQ(form.Log(), (Lines{"", ""}));
  EXPECT_TRUE(Exists("a.txt"));
}

TEST_F(MainFormTest, ThePasswordRequestFailsBeforeTheWindowIsShown) {
  PlainForm form;
  PlainForm::Plain(form);
  form.shown = false;
  EXPECT_THROW(form.State().RequestPassword(), PasswordRequestError);
  EXPECT_TRUE(form.At(C::kGBpw2).visible);
  EXPECT_NE(form.focus, C::kEdpw2);
  form.shown = true;
  form.State().RequestPassword();
  EXPECT_EQ(form.focus, C::kEdpw2);
}

TEST_F(MainFormTest, HelpAndExit) {
  PlainForm form;
  PlainForm::Plain(form);
  form.Press(C::kBnHelp);
  EXPECT_EQ(form.help_shown, 1);
  EXPECT_TRUE(form.shown);
  form.Press(C::kBnExit);
  EXPECT_FALSE(form.shown);
}

}  // namespace
}  // namespace brevox::detail::test
