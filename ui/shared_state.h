// The settings and the log that the user interface owns and the whole-file
// operations read and write. One instance per process; nothing is saved.
//
// SharedState is abstract so that the window can bind each item to its
// control; PlainSharedState holds them in plain members for command-line
// mode and tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brevox {

class LogView {
 public:
  virtual ~LogView() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  virtual void Append(const std::string& line) = 0;
  virtual void Clear() = 0;
  // On an empty log the text becomes the first line.
  virtual void ReplaceLast(const std::string& line) = 0;
  virtual std::vector<std::string> Lines() const = 0;
};

// The log as plain lines: hidden, starting with two empty lines.
class TextLogView : public LogView {
 public:
  void Show() override { visible_ = true; }
  void Hide() override { visible_ = false; }
  bool Visible() const override { return visible_; }
  void Append(const std::string& line) override { lines_.push_back(line); }
  void Clear() override { lines_.clear(); }
  void ReplaceLast(const std::string& line) override;
  std::vector<std::string> Lines() const override { return lines_; }

 private:
  std::vector<std::string> lines_{"", ""};
  bool visible_ = false;
};

// Raised by a password request that cannot be shown (no window yet).
class PasswordRequestError : public std::exception {
 public:
  const char* what() const noexcept override { return "no window to ask for a password"; }
};

class SharedState {
 public:
  virtual ~SharedState() = default;

  // The password: 8-bit text, passed through unchanged.
  virtual std::string Password() const = 0;
  virtual void SetPassword(const std::string& password) = 0;
  // Given: compares greater than " " byte by byte (not empty, not one space,
  // not starting with a control character).
  bool PasswordGiven() const;

  virtual bool DeleteOriginal() const = 0;
  virtual void SetDeleteOriginal(bool on) = 0;
  virtual bool DeleteCompressed() const = 0;
  virtual void SetDeleteCompressed(bool on) = 0;

  virtual LogView& Log() = 0;

  // Asks the user for the password of a scrambled file; returns at once.
  // Throws PasswordRequestError when there is nobody to ask.
  virtual void RequestPassword() = 0;
  // The system beep: a retyped password that differs, a failed check value.
  virtual void Beep() = 0;
  // Command-line decompression brings the window to the front and fills in
  // the decompression dialog's file name; without a window they do nothing.
  virtual void BringToFront() {}
  virtual void SetDecompressDialogFileName(const std::string& /*path*/) {}

  // Written unchanged as the flags byte of every compressed file; bit 0
  // decides whether blocks are scrambled.
  std::uint8_t ScrambleFlag = 0;
  // Prefix for recreated files: empty, or a directory ending in '/'.
  std::string TargetDirectory;
  bool StandardKeyLoaded = false;
};

class PlainSharedState : public SharedState {
 public:
  std::string Password() const override { return password_; }
  void SetPassword(const std::string& password) override { password_ = password; }
  bool DeleteOriginal() const override { return delete_original_; }
  void SetDeleteOriginal(bool on) override { delete_original_ = on; }
  bool DeleteCompressed() const override { return delete_compressed_; }
  void SetDeleteCompressed(bool on) override { delete_compressed_ = on; }
  LogView& Log() override { return log_; }
  void RequestPassword() override { throw PasswordRequestError(); }
  void Beep() override { ++beeps_; }

  int Beeps() const { return beeps_; }

 private:
  std::string password_;
  bool delete_original_ = true;
  bool delete_compressed_ = true;
  TextLogView log_;
  int beeps_ = 0;
};

}  // namespace brevox
