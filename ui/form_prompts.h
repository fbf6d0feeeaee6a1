// What the window asks of a person: choosing files, reading an error
// message, hearing a beep. The flows reach them only through FormPrompts;
// each toolkit has the real ones, and tests answer in place of a person.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brevox::detail {

struct FileOpenRequest {
  std::string title;
  std::string filter;     // "description|pattern;pattern|description|pattern..."
  std::string directory;  // where the dialog opens
  std::string file_name;  // filled in when it opens; may be empty
};

class FormPrompts {
 public:
  virtual ~FormPrompts() = default;
  // A file-open dialog for one or more existing files, in the order chosen;
  // nothing when the person cancels.
  virtual std::optional<std::vector<std::string>> ChooseFiles(const FileOpenRequest& request) = 0;
  // The message box for an error: the text, an error icon, OK, the program's
  // title as caption. Returns when the person has closed it.
  virtual void ShowError(const std::string& text) = 0;
  // The system beep.
  virtual void Beep() = 0;
};

}  // namespace brevox::detail
