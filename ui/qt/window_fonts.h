// The windows' fonts. Control positions and sizes are fixed pixel figures
// that assume a small sans serif of 11 pixels ("MS Sans Serif" 8 point) for
// captions and the help text and, in the main password edit, a bold font of
// 13 pixels (the bold "System" font). Neither exists on Linux; Liberation
// Sans (metric-compatible with Arial, installed by scripts/install-deps.sh)
// is the nearest sans serif and is used at the same pixel heights.
//
// At the same height Liberation Sans is wider than the layout allows: its
// longest help line needs 531 pixels where the help memo has 503 (so words
// wrap onto lines of their own), and "Standard encryption" needs 98 of the
// 101 its check box leaves beside the box. The fonts are therefore drawn at
// 90% of their width: the longest help line then needs 478 pixels, and every
// caption and help line would still fit in a font 5% wider
// (tests/window/text_fit_test.cpp checks each one, at device pixel ratios 1
// and 2). Pixel sizes are device-independent: at a ratio of 2 every figure
// doubles.
#pragma once

#include <QFont>

#include "ui/form_layout.h"

namespace brevox::detail {

inline constexpr int kDesignFontStretch = 90;

inline QFont DesignFont(int pixel_height, bool bold = false) {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial"),
                    QStringLiteral("Helvetica")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixel_height);
  font.setStretch(kDesignFontStretch);
  font.setBold(bold);
  return font;
}

// The layout's font at its character height.
inline QFont DesignFont(const FontLayout& font) { return DesignFont(-font.height, font.bold); }

// "MS Sans Serif" 8 point: every control's font unless the layout says
// otherwise. The bold "System" font of the password edit has characters 13
// pixels high within its 16-pixel cell.
inline QFont DefaultFormFont() { return DesignFont(LayoutFont(ControlFont::kForm)); }

}  // namespace brevox::detail
