#include "ui/win32/prompts.h"

#include <commdlg.h>

#include <stdexcept>

#include "container/platform/windows/wide_text.h"
#include "ui/form_layout.h"

namespace brevox::detail {
namespace {

// Room for the names of some thousands of files at once.
constexpr std::size_t kFileBufferCharacters = 1 << 18;

}  // namespace

std::wstring DialogFilter(const std::string& filter) {
  std::wstring wide = Widen(filter);
  for (wchar_t& c : wide) {
    if (c == L'|') c = L'\0';
  }
  wide.push_back(L'\0');
  wide.push_back(L'\0');
  return wide;
}

std::vector<std::string> ChosenFiles(const std::wstring& buffer) {
  std::vector<std::wstring> parts;
  for (std::size_t start = 0; start < buffer.size() && buffer[start] != L'\0';) {
    const std::size_t end = buffer.find(L'\0', start);
    parts.push_back(buffer.substr(start, end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  std::vector<std::string> files;
  if (parts.size() == 1) {
    files.push_back(Narrow(parts.front()));
    return files;
  }
  std::wstring folder = parts.empty() ? std::wstring() : parts.front();
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  for (std::size_t i = 1; i < parts.size(); ++i) files.push_back(Narrow(folder + parts[i]));
  return files;
}

std::optional<std::vector<std::string>> Win32Prompts::ChooseFiles(const FileOpenRequest& request) {
  const std::wstring title = Widen(request.title);
  const std::wstring filter = DialogFilter(request.filter);
  const std::wstring directory = Widen(request.directory);
  for (bool with_file_name : {true, false}) {
    std::wstring buffer(kFileBufferCharacters, L'\0');
    if (with_file_name) {
      const std::wstring name = Widen(request.file_name).substr(0, kFileBufferCharacters - 2);
      buffer.replace(0, name.size(), name);
    }
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner_;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrInitialDir = directory.empty() ? nullptr : directory.c_str();
    dialog.lpstrTitle = title.c_str();
    // Without OFN_NOCHANGEDIR: the current directory is left at the folder
    // of the chosen files.
    dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                   OFN_ENABLESIZING | OFN_LONGNAMES;
    if (::GetOpenFileNameW(&dialog)) return ChosenFiles(buffer);
    const DWORD error = ::CommDlgExtendedError();
    if (error == 0) return std::nullopt;  // cancelled
    // A remembered name the dialog cannot take (a folder since removed, say):
    // once more without it.
    if (error == FNERR_INVALIDFILENAME && with_file_name) continue;
    if (error == FNERR_BUFFERTOOSMALL) throw std::runtime_error("Too many files at once: choose fewer");
    throw std::runtime_error("The file-open dialog failed (error " + std::to_string(error) + ")");
  }
  return std::nullopt;
}

void ShowErrorBox(HWND owner, const std::string& text) {
  // Without a window of its own (command-line mode) in front of the others.
  const UINT front = owner == nullptr ? MB_SETFOREGROUND : 0;
  ::MessageBoxW(owner, Widen(text).c_str(), Widen(kProgramTitle).c_str(), MB_OK | MB_ICONERROR | front);
}

void Win32Prompts::ShowError(const std::string& text) { ShowErrorBox(owner_, text); }

void Win32Prompts::Beep() { ::MessageBeep(MB_OK); }

}  // namespace brevox::detail
