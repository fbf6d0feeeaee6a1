// A plain host for the window program's file operations, without the
// window: settings in members, a log that keeps its lines (starting, like
// the window's, with two empty ones) and every change in order, and a hook
// that lets a test act at a given moment of an operation.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "container/file_operations.h"
#include "container/operation_host.h"
#include "container/text_policy.h"

namespace brevox::detail::test {

// A converted file: no refusal.
inline const FileOutcome kConverted = std::nullopt;

class TestLog : public OperationLog {
 public:
  void Show() override { visible = true; }
  void Append(const std::string& line) override {
    events.push_back("append: " + line);
    lines.push_back(line);
    if (on_line) on_line(line);
  }
  void ReplaceLast(const std::string& line) override {
    events.push_back("replace: " + line);
    if (lines.empty()) {
      lines.push_back(line);
    } else {
      lines.back() = line;
    }
    if (on_line) on_line(line);
  }
  void Clear() {
    events.push_back("clear");
    lines.clear();
  }
  const std::vector<std::string>& Lines() const { return lines; }

  std::vector<std::string> lines{"", ""};
  std::vector<std::string> events;
  bool visible = false;
  // Runs after every line written, with that line.
  std::function<void(const std::string&)> on_line;
};

class TestHost : public OperationHost {
 public:
  std::string Password() const override { return password_; }
  void SetPassword(const std::string& password) { password_ = password; }
  std::uint8_t ScrambleFlag() const override { return scramble_flag_; }
  void SetScrambleFlag(std::uint8_t flags) override { scramble_flag_ = flags; }
  std::string TargetDirectory() const override { return target_directory_; }
  void SetTargetDirectory(const std::string& prefix) { target_directory_ = prefix; }
  bool DeleteOriginal() const override { return delete_original_; }
  void SetDeleteOriginal(bool on) { delete_original_ = on; }
  bool DeleteCompressed() const override { return delete_compressed_; }
  void SetDeleteCompressed(bool on) { delete_compressed_ = on; }
  TestLog& Log() override { return log_; }
  // Counts the request; like a program without a window, nobody is asked.
  void RequestPassword() override {
    ++password_requests_;
    throw PasswordRequestError();
  }
  void Beep() override { ++beeps_; }
  const TextPolicy& Text() const override { return text_; }
  void SetText(const TextPolicy& text) { text_ = text; }

  int Beeps() const { return beeps_; }
  int PasswordRequests() const { return password_requests_; }

 private:
  std::string password_;
  std::uint8_t scramble_flag_ = 0;
  std::string target_directory_;
  bool delete_original_ = true;
  bool delete_compressed_ = true;
  TestLog log_;
  TextPolicy text_;
  int beeps_ = 0;
  int password_requests_ = 0;
};

}  // namespace brevox::detail::test
