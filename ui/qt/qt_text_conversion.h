// How the program's strings meet Qt's Unicode text.
//
// Log lines and passwords are UTF-8 text (TextPolicy turns stored names and
// key-file bytes into text, and a password's text into its key). Paths are the file
// system's bytes, which on Linux are UTF-8: they are shown decoded as UTF-8,
// and paths from dialogs are encoded the way Qt encodes file names.
#pragma once

#include <QString>
#include <string>

namespace brevox::detail {

inline QString Utf8ToText(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string PathToBytes(const QString& path);
QString BytesToPath(const std::string& path);

}  // namespace brevox::detail
