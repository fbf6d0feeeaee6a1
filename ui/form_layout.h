// The two windows as they were drawn: each control's name, kind, caption,
// place and first state, the tab order, the windows' captions, places and
// sizes, their fonts, and the file-open dialogs' titles and filters. Every
// toolkit builds its windows from these tables; places are pixels at 96
// dots per inch, in the client area of the window or of the group box a
// control is in.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace brevox::detail {

inline constexpr char kProgramTitle[] = "Brevox";

struct LayoutRect {
  int x = 0;
  int y = 0;
  // A label is as large as its caption: -1.
  int width = -1;
  int height = -1;
};

enum class ControlKind {
  kButton,
  kCheckBox,
  kPasswordEdit,  // one line, "*" for each character, no length limit
  kMemo,          // many lines, word wrap, no scroll bars
  kGroupBox,      // a frame with a caption, holding controls of its own
  kLabel,
};

enum class ControlFont {
  kForm,        // the window's font
  kBoldEdit,    // the retype and "Password required" edits
  kSystemBold,  // the password edit
};

// The font as the layout names it, in the form Windows takes: a negative
// height is the characters' height in pixels.
struct FontLayout {
  const char* face;
  int height;
  bool bold;
};

inline constexpr FontLayout LayoutFont(ControlFont font) {
  switch (font) {
    case ControlFont::kBoldEdit: return {"MS Sans Serif", -13, true};
    case ControlFont::kSystemBold: return {"System", -13, true};
    case ControlFont::kForm: break;
  }
  // "MS Sans Serif" 8 point.
  return {"MS Sans Serif", -11, false};
}

// The main window's controls, in the order they are created (a group box
// before the controls in it).
enum class Form1Control {
  kMemo1,
  kBnOpen,
  kBnDecode,
  kCBstandardpw,
  kCBdeleteorg,
  kCBdeletebvx,
  kCbpw,
  kEdpw,
  kBnHelp,
  kBnExit,
  kGBpw,
  kLabel2,
  kEdit1,
  kBnPWOK,
  kBnPWcancel,
  kGBpw2,
  kLabel3,
  kEdpw2,
  kBncancel2,
  kBnOK2,
};
inline constexpr std::size_t kForm1ControlCount = 20;

enum class Form2Control {
  kBnClosehelp,
  kMemo1,
};
inline constexpr std::size_t kForm2ControlCount = 2;

template <typename Control>
struct ControlLayout {
  Control id;
  const char* name;
  ControlKind kind;
  const char* caption;
  LayoutRect place;
  // The group box it is in; none: the window.
  std::optional<Control> box = std::nullopt;
  bool visible = true;
  bool checked = false;
  bool read_only = false;
  ControlFont font = ControlFont::kForm;
};

using Form1Layout = ControlLayout<Form1Control>;
using Form2Layout = ControlLayout<Form2Control>;

// Indexed by Form1Control.
inline constexpr std::array<Form1Layout, kForm1ControlCount> kForm1Controls = {{
    {.id = Form1Control::kMemo1,
     .name = "Memo1",
     .kind = ControlKind::kMemo,
     .caption = "",
     .place = {8, 16, 336, 57},
     .visible = false,
     .read_only = true},
    {.id = Form1Control::kBnOpen,
     .name = "BnOpen",
     .kind = ControlKind::kButton,
     .caption = "Compress",
     .place = {16, 88, 81, 25}},
    {.id = Form1Control::kBnDecode,
     .name = "BnDecode",
     .kind = ControlKind::kButton,
     .caption = "Decompress",
     .place = {120, 88, 73, 25}},
    // Start-up shows and checks it when a standard key was loaded.
    {.id = Form1Control::kCBstandardpw,
     .name = "CBstandardpw",
     .kind = ControlKind::kCheckBox,
     .caption = "Standard encryption",
     .place = {216, 92, 121, 17}},
    {.id = Form1Control::kCBdeleteorg,
     .name = "CBdeleteorg",
     .kind = ControlKind::kCheckBox,
     .caption = "Delete original",
     .place = {16, 120, 97, 17},
     .checked = true},
    {.id = Form1Control::kCBdeletebvx,
     .name = "CBdeletebvx",
     .kind = ControlKind::kCheckBox,
     .caption = "Delete bvx-file",
     .place = {120, 120, 97, 17},
     .checked = true},
    {.id = Form1Control::kCbpw,
     .name = "Cbpw",
     .kind = ControlKind::kCheckBox,
     .caption = "Password",
     .place = {216, 120, 73, 17}},
    {.id = Form1Control::kEdpw,
     .name = "Edpw",
     .kind = ControlKind::kPasswordEdit,
     .caption = "",
     .place = {288, 116, 57, 24},
     .visible = false,
     .font = ControlFont::kSystemBold},
    {.id = Form1Control::kBnHelp,
     .name = "BnHelp",
     .kind = ControlKind::kButton,
     .caption = "Help",
     .place = {16, 144, 55, 21}},
    {.id = Form1Control::kBnExit,
     .name = "BnExit",
     .kind = ControlKind::kButton,
     .caption = "Exit Program",
     .place = {192, 144, 153, 21}},
    {.id = Form1Control::kGBpw,
     .name = "GBpw",
     .kind = ControlKind::kGroupBox,
     .caption = " Password ",
     .place = {4, 3, 349, 163},
     .visible = false},
    {.id = Form1Control::kLabel2,
     .name = "Label2",
     .kind = ControlKind::kLabel,
     .caption = "Please retype password",
     .place = {72, 32},
     .box = Form1Control::kGBpw},
    {.id = Form1Control::kEdit1,
     .name = "Edit1",
     .kind = ControlKind::kPasswordEdit,
     .caption = "",
     .place = {64, 56, 177, 24},
     .box = Form1Control::kGBpw,
     .font = ControlFont::kBoldEdit},
    {.id = Form1Control::kBnPWOK,
     .name = "BnPWOK",
     .kind = ControlKind::kButton,
     .caption = "OK",
     .place = {168, 104, 75, 25},
     .box = Form1Control::kGBpw},
    {.id = Form1Control::kBnPWcancel,
     .name = "BnPWcancel",
     .kind = ControlKind::kButton,
     .caption = "Cancel",
     .place = {64, 104, 75, 25},
     .box = Form1Control::kGBpw},
    {.id = Form1Control::kGBpw2,
     .name = "GBpw2",
     .kind = ControlKind::kGroupBox,
     .caption = "Password required",
     .place = {1, 3, 349, 166},
     .visible = false},
    {.id = Form1Control::kLabel3,
     .name = "Label3",
     .kind = ControlKind::kLabel,
     .caption = "Please enter password",
     .place = {72, 40},
     .box = Form1Control::kGBpw2},
    {.id = Form1Control::kEdpw2,
     .name = "Edpw2",
     .kind = ControlKind::kPasswordEdit,
     .caption = "",
     .place = {72, 64, 161, 24},
     .box = Form1Control::kGBpw2,
     .font = ControlFont::kBoldEdit},
    {.id = Form1Control::kBncancel2,
     .name = "Bncancel2",
     .kind = ControlKind::kButton,
     .caption = "Cancel",
     .place = {72, 96, 75, 25},
     .box = Form1Control::kGBpw2},
    {.id = Form1Control::kBnOK2,
     .name = "BnOK2",
     .kind = ControlKind::kButton,
     .caption = "OK",
     .place = {160, 96, 75, 25},
     .box = Form1Control::kGBpw2},
}};

// Indexed by Form2Control. The button is first in the tab order: it has the
// focus when the window is shown.
inline constexpr std::array<Form2Layout, kForm2ControlCount> kForm2Controls = {{
    {.id = Form2Control::kBnClosehelp,
     .name = "BnClosehelp",
     .kind = ControlKind::kButton,
     .caption = "Close help window",
     .place = {120, 456, 281, 25}},
    {.id = Form2Control::kMemo1, .name = "Memo1", .kind = ControlKind::kMemo, .caption = "", .place = {8, 9, 513, 441}},
}};

constexpr const Form1Layout& LayoutOf(Form1Control control) {
  return kForm1Controls[static_cast<std::size_t>(control)];
}
constexpr const Form2Layout& LayoutOf(Form2Control control) {
  return kForm2Controls[static_cast<std::size_t>(control)];
}

// The controls Tab visits, in order; a group box's controls take its place.
inline constexpr std::array<Form1Control, 16> kForm1TabOrder = {
    Form1Control::kMemo1,       Form1Control::kBnOpen,     Form1Control::kBnDecode,     Form1Control::kCBdeleteorg,
    Form1Control::kCBdeletebvx, Form1Control::kBnExit,     Form1Control::kEdpw,         Form1Control::kEdit1,
    Form1Control::kBnPWOK,      Form1Control::kBnPWcancel, Form1Control::kEdpw2,        Form1Control::kBncancel2,
    Form1Control::kBnOK2,       Form1Control::kBnHelp,     Form1Control::kCBstandardpw, Form1Control::kCbpw,
};
inline constexpr std::array<Form2Control, 2> kForm2TabOrder = {Form2Control::kBnClosehelp, Form2Control::kMemo1};

// A window's name, caption, designed place and outer size (frame
// included, as Windows counts a window's size).
struct WindowLayout {
  const char* name;
  const char* caption;
  int x;
  int y;
  int width;
  int height;
};

inline constexpr WindowLayout kForm1Window = {"Form1", kProgramTitle, 316, 121, 363, 206};
inline constexpr WindowLayout kForm2Window = {"Form2", "Brevox  HELP", 192, 104, 542, 522};

struct OpenDialogLayout {
  const char* title;
  // "description|pattern;pattern|description|pattern..."
  const char* filter;
};

inline constexpr OpenDialogLayout kOpenDialog1 = {"Select file for compressing", "all files|*.*"};
inline constexpr OpenDialogLayout kOpenDialog2 = {"Decompress", "bvx files|*.bvx"};

// Every row stands at the index of its own id.
consteval bool RowsInOrder() {
  for (std::size_t i = 0; i < kForm1Controls.size(); ++i) {
    if (static_cast<std::size_t>(kForm1Controls[i].id) != i) return false;
  }
  for (std::size_t i = 0; i < kForm2Controls.size(); ++i) {
    if (static_cast<std::size_t>(kForm2Controls[i].id) != i) return false;
  }
  return true;
}
static_assert(RowsInOrder());

}  // namespace brevox::detail
