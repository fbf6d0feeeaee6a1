// What the whole-file operations of the window program need from whoever
// runs them: the settings they read, the log they write, and the two ways
// they reach the user. The window's shared state implements it; tests use
// a plain one.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "container/text_policy.h"

namespace brevox::detail {

// The log lines an operation writes: progress replaces the last line.
class OperationLog {
 public:
  virtual ~OperationLog() = default;
  virtual void Show() = 0;
  virtual void Append(const std::string& line) = 0;
  // On an empty log the text becomes the first line.
  virtual void ReplaceLast(const std::string& line) = 0;
};

// Raised by a password request that cannot be shown (no window yet).
class PasswordRequestError : public std::exception {
 public:
  const char* what() const noexcept override { return "no window to ask for a password"; }
};

class OperationHost {
 public:
  virtual ~OperationHost() = default;

  // The password, read afresh for every file: UTF-8 text, or bytes that
  // are not UTF-8, which are taken to be code-page bytes already.
  virtual std::string Password() const = 0;
  // Written unchanged as the flags byte of every compressed file; bit 0
  // decides whether blocks are scrambled. Decompression sets it to the flags
  // byte of the file it reads.
  virtual std::uint8_t ScrambleFlag() const = 0;
  virtual void SetScrambleFlag(std::uint8_t flags) = 0;
  // Prefix for recreated files: empty, or a folder ending in '/'.
  virtual std::string TargetDirectory() const = 0;
  virtual bool DeleteOriginal() const = 0;
  virtual bool DeleteCompressed() const = 0;

  virtual OperationLog& Log() = 0;
  // Asks the user for the password of a scrambled file and returns at once;
  // the answer comes later, by other means. Throws PasswordRequestError when
  // there is nobody to ask.
  virtual void RequestPassword() = 0;
  // The system beep: a failed check value.
  virtual void Beep() = 0;
  // A log line the user should see even where the log is not shown
  // (command-line mode prints it too): leftover files removed.
  virtual void Notice(const std::string& line) { Log().Append(line); }

  // How names and passwords meet the code page: the process's own unless
  // a host chooses another.
  virtual const TextPolicy& Text() const { return ProcessTextPolicy(); }
};

}  // namespace brevox::detail
