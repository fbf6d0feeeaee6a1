#include "container/platform/system_error.h"

#include <windows.h>

#include "container/platform/windows/wide_text.h"

namespace brevox::detail {

std::string SystemErrorReason(int err) {
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(err), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason = length > 0 ? std::wstring(text, length) : L"Error " + std::to_wstring(err);
  ::LocalFree(text);
  // "The system cannot find the file specified.\r\n": without the line end
  // and the full stop, as the texts of the other platforms are.
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' ')) {
    reason.pop_back();
  }
  if (!reason.empty() && reason.back() == L'.') reason.pop_back();
  return Narrow(reason);
}

}  // namespace brevox::detail
