#include "ui/open_dialog.h"

#include <stdexcept>

#include "container/platform/paths.h"

namespace brevox::detail {

std::string FolderOf(const std::string& file) {
  std::string folder = DirectoryPrefix(AbsolutePath(file));
  // "/" and "C:\" are folders in their own right; "/home/" is "/home".
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\') && folder[folder.size() - 2] != ':') {
    folder.pop_back();
  }
  return folder;
}

bool FileOpenDialog::Execute(FormPrompts& prompts) {
  // Opens where the remembered file is, or else in the current directory.
  const bool has_folder = !DirectoryPrefix(file_name_).empty();
  const std::string directory = has_folder ? FolderOf(file_name_) : CurrentDirectory();

  files_.clear();
  std::optional<std::vector<std::string>> chosen = prompts.ChooseFiles({title_, filter_, directory, file_name_});
  if (!chosen || chosen->empty()) return false;
  Select(*std::move(chosen));
  return true;
}

void FileOpenDialog::Select(std::vector<std::string> files) {
  files_ = std::move(files);
  file_name_ = files_.front();
  const std::string folder = FolderOf(file_name_);
  if (!ChangeDirectory(folder)) {
    // Recreated files would land in the wrong folder.
    throw std::runtime_error("Cannot change to the folder " + folder);
  }
}

}  // namespace brevox::detail
