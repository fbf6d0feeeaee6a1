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

#include "container/operation_host.h"

namespace brevox::detail {

// The log pane: lines that operations append or replace, shown or hidden.
class LogView : public OperationLog {
 public:
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  virtual void Clear() = 0;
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

class SharedState : public OperationHost {
 public:
  virtual void SetPassword(const std::string& password) = 0;
  // Given: compares greater than " " byte by byte (not empty, not one space,
  // not starting with a control character).
  bool PasswordGiven() const;

  virtual void SetDeleteOriginal(bool on) = 0;
  virtual void SetDeleteCompressed(bool on) = 0;

  LogView& Log() override = 0;

  // Command-line decompression brings the window to the front and fills in
  // the decompression dialog's file name; without a window they do nothing.
  virtual void BringToFront() {}
  virtual void SetDecompressDialogFileName(const std::string& /*path*/) {}

  std::uint8_t ScrambleFlag() const override { return scramble_flag_; }
  void SetScrambleFlag(std::uint8_t flags) override { scramble_flag_ = flags; }
  std::string TargetDirectory() const override { return target_directory_; }
  void SetTargetDirectory(const std::string& prefix) { target_directory_ = prefix; }
  bool StandardKeyLoaded() const { return standard_key_loaded_; }
  void SetStandardKeyLoaded(bool loaded) { standard_key_loaded_ = loaded; }

 private:
  std::uint8_t scramble_flag_ = 0;
  std::string target_directory_;
  bool standard_key_loaded_ = false;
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

}  // namespace brevox::detail
