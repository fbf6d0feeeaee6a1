// The main window's flows without a toolkit: its controls are plain values
// the test reads and sets, a person's answers to dialogs are scripted, and
// "events" (clicks, key presses, paints) wait in a queue the way a window
// system queues them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "container/file_operations.h"
#include "container/platform/paths.h"
#include "tests/support/temp_dir.h"
#include "ui/main_form.h"

namespace brevox::detail::test {

using Lines = std::vector<std::string>;
using Files = std::vector<std::string>;

// Answers each file-open dialog with the next scripted choice (nothing:
// cancelled) and records what the window asked.
class ScriptedPrompts : public FormPrompts {
 public:
  std::optional<Files> ChooseFiles(const FileOpenRequest& request) override {
    requests.push_back(request);
    if (while_open) while_open();
    if (choices.empty()) {
      ++unexpected_dialogs;
      return std::nullopt;
    }
    std::optional<Files> choice = choices.front();
    choices.pop_front();
    return choice;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void Beep() override { ++beeps; }

  std::deque<std::optional<Files>> choices;
  // Runs while each dialog is open: what it queues waits for the next time
  // the program handles events.
  std::function<void()> while_open;
  std::vector<FileOpenRequest> requests;
  Lines errors;
  int beeps = 0;
  int unexpected_dialogs = 0;
};

// A window system's queue: input (clicks, keys) and other events (paints,
// posted calls), handled as BusyBatch says.
class QueuedBusy : public BusyBatch {
 public:
  void Queue(bool input, std::function<void()> event) { queue_.push_back({input, std::move(event)}); }
  std::size_t Pending() const { return queue_.size(); }

  int holds = 0;
  int releases = 0;
  int repaints = 0;
  int dropped = 0;

 protected:
  void HoldInput() override { ++holds; }
  void ReleaseInput() override { ++releases; }
  void HandleAllButInput() override {
    ++repaints;
    Handle(false);
  }
  void HandleAll() override { Handle(true); }

 private:
  struct Event {
    bool input;
    std::function<void()> run;
  };
  // One event at a time, the earliest that may run: a handler may handle
  // events itself (the password request does).
  void Handle(bool with_input) {
    for (;;) {
      auto next = queue_.begin();
      while (next != queue_.end() && next->input && !with_input) ++next;
      if (next == queue_.end()) return;
      Event event = std::move(*next);
      queue_.erase(next);
      if (event.input && InputHeld()) {
        ++dropped;
      } else {
        event.run();
      }
    }
  }

  std::deque<Event> queue_;
};

class PlainMemo : public MemoControl {
 public:
  void SetVisible(bool on) override { visible = on; }
  bool Visible() const override { return visible; }
  void SetLines(const Lines& text) override { lines = text; }
  void AppendLine(const std::string& line) override { lines.push_back(line); }
  void ReplaceLastLine(const std::string& line) override { lines.back() = line; }

  bool visible = false;
  Lines lines;
};

class PlainForm : public MainForm {
 public:
  struct Control {
    bool visible;
    bool checked;
    std::string text;
  };

  PlainForm() : MainForm(prompts, busy) {
    for (const Form1Layout& layout : kForm1Controls) {
      controls[static_cast<std::size_t>(layout.id)] = {layout.visible, layout.checked, ""};
    }
    memo.visible = LayoutOf(Form1Control::kMemo1).visible;
    BindControls(memo);
    busy.SetRepaintInterval(std::chrono::milliseconds(0));
  }

  // Start-up as without arguments and without a standard key, and the window
  // shown.
  static void Plain(PlainForm& form) {
    StartupState start;
    form.Create(start, StartupResult{});
    form.shown = true;
  }

  Control& At(Form1Control control) { return controls[static_cast<std::size_t>(control)]; }
  // Visible on the screen: shown, in a shown box, in a shown window.
  bool Seen(Form1Control control) {
    const Form1Layout& layout = LayoutOf(control);
    return shown && At(control).visible && (!layout.box || At(*layout.box).visible);
  }
  Lines Log() { return State().Log().Lines(); }

  // What a person does, as a toolkit passes it on.
  void Press(Form1Control control) {
    if (LayoutOf(control).kind == ControlKind::kCheckBox) At(control).checked = !At(control).checked;
    Click(control);
  }
  void Type(Form1Control edit, const std::string& text) {
    At(edit).text = text;
    Change(edit);
  }
  // A click queued as input, as a window system queues one.
  void QueuePress(Form1Control control) {
    busy.Queue(true, [this, control] { Press(control); });
  }

  ScriptedPrompts prompts;
  QueuedBusy busy;
  PlainMemo memo;
  std::array<Control, kForm1ControlCount> controls{};
  bool shown = false;
  std::optional<Form1Control> focus;
  int help_shown = 0;
  int brought_to_front = 0;

 protected:
  bool Checked(Form1Control box) const override { return controls[static_cast<std::size_t>(box)].checked; }
  void SetChecked(Form1Control box, bool checked) override {
    if (At(box).checked == checked) return;
    At(box).checked = checked;
    Click(box);
  }
  void SetVisible(Form1Control control, bool visible) override { At(control).visible = visible; }
  std::string Text(Form1Control edit) const override { return controls[static_cast<std::size_t>(edit)].text; }
  void SetText(Form1Control edit, const std::string& text) override {
    At(edit).text = text;
    Change(edit);
  }
  void Focus(Form1Control control) override { focus = control; }
  bool Showing() const override { return shown; }
  void BringToFront() override { ++brought_to_front; }
  void CloseWindow() override {
    if (FormCloseQuery()) shown = false;
  }
  void ShowHelpWindow() override { ++help_shown; }
};

// A scratch folder; the current directory, which the dialogs change, is
// put back afterwards.
class FormTest : public ::testing::Test {
 protected:
  void TearDown() override { ChangeDirectory(saved_); }

  std::string Write(const std::string& name, const std::string& text) { return dir.Write(name, text); }
  bool Exists(const std::string& name) { return dir.Exists(name); }
  std::string Read(const std::string& name) {
    const Bytes bytes = dir.Read(name);
    return std::string(bytes.begin(), bytes.end());
  }
  // Flags byte of a compressed file (after the "Br" mark); -1 without one.
  int FlagsByte(const std::string& name) {
    const Bytes bytes = dir.Read(name);
    return bytes.size() > 2 ? bytes[2] : -1;
  }
  // Compresses `path` without the window, deleting it; scrambled with
  // `password` unless that is empty.
  static void CompressAside(const std::string& path, const std::string& password = "") {
    PlainSharedState state;
    state.SetPassword(password);
    state.SetScrambleFlag(password.empty() ? 0 : 1);
    ASSERT_EQ(CompressFile(path, state), std::nullopt);
  }
  // Recreates the original of a compressed file beside it, keeping the
  // compressed file; the original's text, or "" when it fails.
  std::string ReadBack(const std::string& bvx, const std::string& password = "") {
    PlainSharedState reader;
    reader.SetPassword(password);
    reader.SetDeleteCompressed(false);
    std::filesystem::create_directories(dir.Path() / "out");
    reader.SetTargetDirectory(dir / "out" + static_cast<char>(std::filesystem::path::preferred_separator));
    if (DecompressFile(dir / bvx, reader) != std::nullopt) return "";
    return Read("out/" + bvx.substr(0, bvx.size() - 4));
  }

  TempDir dir;

 private:
  std::string saved_ = CurrentDirectory();
};

// Some text that compresses, in under one block.
inline std::string SampleText(const std::string& seed) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += seed + " line " + std::to_string(i) + " of the sample\n";
  return text;
}

}  // namespace brevox::detail::test
