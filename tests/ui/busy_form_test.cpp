// The main window's flows while a batch runs, with no toolkit: input queued
// meanwhile is dropped, the password request takes what is pending, closing
// waits for the batch; and files dropped onto the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/form_rig.h"

namespace brevox::detail::test {
namespace {

using C = Form1Control;
using BusyFormTest = FormTest;

TEST_F(BusyFormTest, InputQueuedDuringABatchIsDroppedButPaintsAreHandled) {
  Write("a.txt", SampleText("a"));
  Write("b.txt", SampleText("b"));
  PlainForm form;
  PlainForm::Plain(form);
  int paints_mid_batch = 0;
  form.prompts.choices = {Files{dir / "a.txt", dir / "b.txt"}};
  form.prompts.while_open = [&] {
    form.QueuePress(C::kBnExit);
    form.QueuePress(C::kCBdeleteorg);
    form.busy.Queue(false, [&] {
      if (form.Busy().Running() && !Exists("b.txt.bvx")) ++paints_mid_batch;
    });
  };
  form.Press(C::kBnOpen);

  EXPECT_EQ(paints_mid_batch, 1);
  EXPECT_EQ(form.busy.dropped, 2);
  EXPECT_EQ(form.busy.Pending(), 0u);
  EXPECT_TRUE(form.shown);
  EXPECT_TRUE(form.At(C::kCBdeleteorg).checked);
  EXPECT_TRUE(Exists("a.txt.bvx"));
  EXPECT_TRUE(Exists("b.txt.bvx"));
  EXPECT_GE(form.busy.repaints, 1);
  EXPECT_EQ(form.busy.holds, 1);
  EXPECT_EQ(form.busy.releases, 1);

  // Without a batch the same input is handled.
  form.QueuePress(C::kBnExit);
  form.Busy().ProcessPendingEvents();
  EXPECT_FALSE(form.shown);
}

TEST_F(BusyFormTest, RepaintsAtMostOncePerInterval) {
  Write("big", std::string(200000, 'x') + SampleText("end"));
  PlainForm form;
  PlainForm::Plain(form);
  form.prompts.choices = {Files{dir / "big"}, Files{dir / "big.bvx"}};
  form.Press(C::kBnOpen);
  const int every_line = form.busy.repaints;
  EXPECT_GT(every_line, 10) << "a progress line for each block";

  form.Busy().SetRepaintInterval(std::chrono::hours(1));
  form.busy.repaints = 0;
  form.Press(C::kBnDecode);
  EXPECT_EQ(form.busy.repaints, 1) << "the first one, as the batch starts";
}

// A click on "Delete bvx-file" queued at the start of a decompression batch
// is handled when the password request handles pending input, before the
// batch goes on with the next file.
TEST_F(BusyFormTest, ThePasswordRequestTakesPendingInput) {
  for (const bool request : {true, false}) {
    SCOPED_TRACE(request ? "a scrambled file first: the request takes the click"
                         : "no request: the batch drops the click");
    TempDir folder;
    folder.Write("s.txt", SampleText("s"));
    CompressAside(folder / "s.txt", "pw");
    const std::string plain = SampleText("p");
    folder.Write("p.txt", plain);
    CompressAside(folder / "p.txt");
    PlainForm form;
    PlainForm::Plain(form);
    Files files{folder / "p.txt.bvx"};
    if (request) files.insert(files.begin(), folder / "s.txt.bvx");
    form.prompts.choices = {files};
    form.prompts.while_open = [&] { form.QueuePress(C::kCBdeletebvx); };
    form.Press(C::kBnDecode);

    EXPECT_EQ(form.At(C::kGBpw2).visible, request);
    const Bytes bytes = folder.Read("p.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), plain);
    EXPECT_EQ(form.At(C::kCBdeletebvx).checked, !request);
    EXPECT_EQ(folder.Exists("p.txt.bvx"), request);
    // A batch that the let-through input starts takes no input either.
    EXPECT_FALSE(form.Busy().Running());
    ChangeDirectory(dir.Path().string());
  }
}

TEST_F(BusyFormTest, ABatchStartedByLetThroughInputIsPartOfTheBatchAroundIt) {
  Write("s.txt", SampleText("s"));
  CompressAside(dir / "s.txt", "pw");
  Write("x.txt", SampleText("x"));
  PlainForm form;
  PlainForm::Plain(form);
  bool nested_batch = false;
  form.prompts.choices = {Files{dir / "s.txt.bvx"}, Files{dir / "x.txt"}};
  form.prompts.while_open = [&] {
    // Taken by the password request: the password typed, and "Compress",
    // whose batch runs inside the decompression batch.
    if (form.prompts.requests.size() == 1) {
      form.busy.Queue(true, [&] { form.Type(C::kEdpw2, "pw"); });
      form.QueuePress(C::kBnOpen);
    }
    nested_batch = form.Busy().Running();
  };
  form.Press(C::kBnDecode);
  EXPECT_TRUE(form.prompts.errors.empty());
  EXPECT_TRUE(nested_batch);
  EXPECT_EQ(ReadBack("x.txt.bvx", "pw"), SampleText("x"));
  EXPECT_TRUE(form.At(C::kGBpw2).visible);
  EXPECT_FALSE(form.Busy().Running());
  EXPECT_EQ(form.busy.holds, 1) << "one hold for the nested batches";
  EXPECT_EQ(form.busy.releases, 1);
}

TEST_F(BusyFormTest, ClosingWaitsForTheBatch) {
  const std::string a = SampleText("a");
  const std::string b = SampleText("b");
  Write("a.txt", a);
  Write("b.txt", b);
  PlainForm form;
  PlainForm::Plain(form);
  bool closed_at_once = true;
  form.prompts.choices = {Files{dir / "a.txt", dir / "b.txt"}};
  // A close that does not come from input (the system asks the window).
  form.prompts.while_open = [&] { form.busy.Queue(false, [&] { closed_at_once = form.FormCloseQuery(); }); };
  form.Press(C::kBnOpen);

  EXPECT_FALSE(closed_at_once);
  EXPECT_FALSE(form.shown) << "closed once the batch was over";
  EXPECT_EQ(ReadBack("a.txt.bvx"), a);
  EXPECT_EQ(ReadBack("b.txt.bvx"), b);
  EXPECT_TRUE(form.FormCloseQuery());
}

TEST_F(BusyFormTest, ADroppedMixedListRunsBothWaysInOrder) {
  const std::string a = SampleText("a");
  const std::string b = SampleText("b");
  Write("a.txt", a);
  Write("b.txt", b);
  CompressAside(dir / "b.txt");
  Write("c.txt", SampleText("c"));
  PlainForm form;
  PlainForm::Plain(form);

  const Files dropped{dir / "a.txt", dir / "b.txt.bvx", dir / "c.txt"};
  ASSERT_TRUE(form.TakesDrop(dropped));
  form.TakeDrop(dropped);
  EXPECT_FALSE(form.DropsWelcome()) << "until the taken drop is handled";
  EXPECT_FALSE(Exists("a.txt.bvx"));
  form.HandleDrop();
  EXPECT_TRUE(form.DropsWelcome());

  ASSERT_EQ(form.Log().size(), 6u);
  EXPECT_EQ(form.Log()[0], "Compressing... ");
  EXPECT_EQ(form.Log()[1].rfind("a.txt.bvx -> ", 0), 0u);
  EXPECT_EQ(form.Log()[2], "b.txt decompressed (1 kBytes).");
  EXPECT_EQ(form.Log()[3], "Compressed file(s) deleted!");
  EXPECT_EQ(form.Log()[4].rfind("c.txt.bvx -> ", 0), 0u);
  EXPECT_EQ(form.Log()[5], "Original file deleted!");
  EXPECT_EQ(Read("b.txt"), b);
  EXPECT_EQ(ReadBack("a.txt.bvx"), a);
  // Each kind became its dialog's selection: "OK" in the password box and
  // the dialogs' file names go on from there.
  form.prompts.choices = {std::nullopt, std::nullopt};
  form.Press(C::kBnOpen);
  form.Press(C::kBnDecode);
  EXPECT_EQ(form.prompts.requests.at(0).file_name, dropped[0]);
  EXPECT_EQ(form.prompts.requests.at(1).file_name, dropped[1]);
  EXPECT_TRUE(form.prompts.errors.empty());
}

TEST_F(BusyFormTest, DroppedFilesWaitForTheRetypedPassword) {
  const std::string a = SampleText("a");
  Write("a.txt", a);
  Write("b.txt", SampleText("b"));
  CompressAside(dir / "b.txt");
  PlainForm form;
  PlainForm::Plain(form);
  form.Press(C::kCbpw);
  form.Type(C::kEdpw, "pw");

  form.FormDropFiles({dir / "a.txt", dir / "b.txt.bvx"});
  EXPECT_TRUE(Exists("b.txt")) << "the compressed file goes on at once";
  EXPECT_TRUE(form.At(C::kGBpw).visible);
  EXPECT_EQ(form.focus, C::kEdit1);
  EXPECT_FALSE(Exists("a.txt.bvx"));

  form.Type(C::kEdit1, "pw");
  form.Press(C::kBnPWOK);
  EXPECT_FALSE(form.At(C::kGBpw).visible);
  EXPECT_EQ(FlagsByte("a.txt.bvx"), 1);
  EXPECT_EQ(ReadBack("a.txt.bvx", "pw"), a);
}

TEST_F(BusyFormTest, DropsTheWindowRefuses) {
  Write("a.txt", SampleText("a"));
  Write("sub/b.txt", SampleText("b"));
  PlainForm form;
  PlainForm::Plain(form);
  struct Case {
    const char* name;
    Files files;
  };
  const std::vector<Case> cases = {
      {"nothing", {}},
      {"a folder", {dir / "a.txt", dir / "sub"}},
      {"files of two folders", {dir / "a.txt", dir / "sub/b.txt"}},
      {"a missing file", {dir / "a.txt", dir / "missing.txt"}},
  };
  for (const Case& c : cases) EXPECT_FALSE(form.TakesDrop(c.files)) << c.name;
  EXPECT_TRUE(form.TakesDrop({dir / "a.txt"}));

  // Nor anything while a batch runs: a drop then, or one that a batch meets
  // when it is handled, does nothing.
  Write("x.txt", SampleText("x"));
  bool taken_mid_batch = true;
  form.prompts.choices = {Files{dir / "a.txt"}};
  form.prompts.while_open = [&] {
    form.busy.Queue(false, [&] {
      taken_mid_batch = form.TakesDrop({dir / "x.txt"});
      form.FormDropFiles({dir / "x.txt"});
    });
  };
  form.Press(C::kBnOpen);
  EXPECT_FALSE(taken_mid_batch);
  EXPECT_TRUE(Exists("a.txt.bvx"));
  EXPECT_FALSE(Exists("x.txt.bvx"));
}

}  // namespace
}  // namespace brevox::detail::test
