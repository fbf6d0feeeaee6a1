// How the program's 8-bit strings meet Qt's Unicode text.
//
// Passwords are bytes and must come back from an edit exactly as they went
// in, so password edits use Latin-1 as a one-to-one byte mapping: byte b is
// the character U+00bb and back. Characters above U+00FF have no byte; the
// password edits refuse them (ByteCharValidator) rather than lose them.
//
// Paths and log lines are the file system's bytes, which on Linux are UTF-8:
// they are shown decoded as UTF-8, and paths from dialogs are encoded the way
// Qt encodes file names.
#pragma once

#include <QString>
#include <QValidator>
#include <string>

namespace brevox {

inline QString BytesToLatin1(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Only meaningful for text whose characters are all U+0000..U+00FF.
inline std::string Latin1ToBytes(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline QString Utf8ToText(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string PathToBytes(const QString& path);
QString BytesToPath(const std::string& path);

// Accepts text made only of characters that have a byte in BytesToLatin1.
class ByteCharValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

}  // namespace brevox
