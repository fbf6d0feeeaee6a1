// A file-open dialog the way the main window uses one: a title and a filter,
// the file name filled in when it opens, and the files of the last confirmed
// selection, kept until the dialog is run again.
#pragma once

#include <string>
#include <vector>

#include "ui/form_prompts.h"

namespace brevox::detail {

class FileOpenDialog {
 public:
  FileOpenDialog(std::string title, std::string filter) : title_(std::move(title)), filter_(std::move(filter)) {}

  // Asks for one or more existing files. When the person confirms, Files()
  // holds them in the dialog's order, FileName() the first of them, and the
  // process's current directory is their folder (recreated files are placed
  // relative to it). When cancelled: no files, FileName() unchanged.
  bool Execute(FormPrompts& prompts);
  // Takes `files` (not empty) as if the person had confirmed them.
  void Select(std::vector<std::string> files);

  const std::string& Title() const { return title_; }
  const std::string& Filter() const { return filter_; }
  const std::string& FileName() const { return file_name_; }
  void SetFileName(const std::string& name) { file_name_ = name; }
  const std::vector<std::string>& Files() const { return files_; }

 private:
  std::string title_;
  std::string filter_;
  std::string file_name_;
  std::vector<std::string> files_;
};

// The folder a file is in, made absolute, without a separator at its end
// unless it is a root ("/", "C:\").
std::string FolderOf(const std::string& file);

}  // namespace brevox::detail
