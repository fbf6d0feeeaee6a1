// The windows' fonts. Control positions and sizes are fixed pixel figures
// that assume a small sans serif of 11 pixels ("MS Sans Serif" 8 point) for
// captions and, in the main password edit, a bold font of 13 pixels (the
// bold "System" font). Neither exists on Linux; Liberation Sans
// (metric-compatible with Arial, installed by scripts/install-deps.sh) is
// the nearest sans serif, used at the same pixel heights so that every
// caption fits its control.
#pragma once

#include <QFont>

namespace brevox {

inline QFont DesignFont(int pixel_height, bool bold = false) {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial"),
                    QStringLiteral("Helvetica")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixel_height);
  font.setBold(bold);
  return font;
}

// "MS Sans Serif" 8 point: every control's font unless said otherwise.
inline QFont DefaultFormFont() { return DesignFont(11); }
// Bold "MS Sans Serif" of height 13: the retype and "Password required" edits.
inline QFont BoldEditFont() { return DesignFont(13, true); }
// Bold "System": the password edit. The system font's characters are 13
// pixels high within its 16-pixel cell.
inline QFont SystemBoldFont() { return DesignFont(13, true); }

}  // namespace brevox
