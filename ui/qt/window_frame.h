// What the window manager gets from the two windows: their client size and
// their icon.
//
// The layout gives each window's outer size on the system it was made on,
// where a sizeable window has a 4-pixel border on each side and a 19-pixel
// caption (18 pixels of title bar and its 1-pixel edge), and the control
// positions are in the client area inside that frame. On Linux the window
// manager draws the frame, so the windows take the client sizes:
//   main window  363 x 206 outer -> 355 x 179 client
//   help window  542 x 522 outer -> 534 x 495 client
// which leaves the margins as designed: 10 pixels right of "Exit Program"
// and 14 below it; 13 right of the help text and 14 below its button.
#pragma once

#include <QIcon>
#include <QRect>
#include <QSize>

#include "ui/form_layout.h"

namespace brevox::detail {

inline constexpr int kDesignFrameBorder = 4;
inline constexpr int kDesignCaptionHeight = 19;

constexpr QSize ClientSize(int outer_width, int outer_height) {
  return {outer_width - 2 * kDesignFrameBorder, outer_height - kDesignCaptionHeight - 2 * kDesignFrameBorder};
}

inline constexpr QSize kMainWindowClientSize = ClientSize(kForm1Window.width, kForm1Window.height);
inline constexpr QSize kHelpWindowClientSize = ClientSize(kForm2Window.width, kForm2Window.height);

inline QRect Place(const LayoutRect& place) { return {place.x, place.y, place.width, place.height}; }

// The program's icon (ui/brevox.svg, built in as a resource). Drawing it
// needs Qt's SVG image plugin (Debian libqt6svg6).
inline QIcon ProgramIcon() { return QIcon(QStringLiteral(":/brevox/brevox.svg")); }

}  // namespace brevox::detail
