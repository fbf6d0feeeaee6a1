// window_probe.exe: looks at brevox.exe's windows from outside, as the
// window test (tests/win32/desktop_test.sh) needs: what is on the screen,
// where, and what a message box says. It reads, waits and presses OK; all
// other input comes from the test through the X server (xdotool).
//
//   window_probe layout CLASS TITLE    the window's outer and client size, and
//                                      each control: name, place in the client
//                                      area of its parent, caption, visibility
//   window_probe text CLASS TITLE NAME the text of a control, line by line
//   window_probe point CLASS TITLE NAME the screen point at the middle of a control
//   window_probe focus CLASS TITLE     the control that has the keyboard focus
//   window_probe wait CLASS TITLE      waits up to 20 s until the window is shown
//   window_probe gone CLASS TITLE      waits up to 20 s until it is not
//   window_probe icons FILE            how many icons FILE holds (as Explorer reads them)
//   window_probe manifest FILE         the application manifest FILE carries
//   window_probe open PROGRAM ARGUMENT starts PROGRAM with ARGUMENT as the desktop
//                                      does (a drop onto its icon): no console, no
//                                      standard streams; answers each message box
//                                      it shows with OK, printing its text and icon;
//                                      closes the main window when it comes up;
//                                      prints the exit status
//
// Controls are named as in the layout (their identifiers are 100 + their
// row). Exit status 1 when a window is not found in time.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/form_layout.h"

namespace {

using namespace brevox::detail;

std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                           static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(length));
  return wide;
}

std::string Narrow(const std::wstring& text) {
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
  return narrow;
}

// WM_GETTEXT: GetWindowText does not read the controls of another process.
std::string Text(HWND window) {
  const auto length = ::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto got = ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got));
  return Narrow(text);
}

std::string ClassName(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return Narrow(name);
}

// The layout's name of a control, from its identifier.
std::string NameOf(HWND control, bool help) {
  const int row = ::GetDlgCtrlID(control) - 100;
  if (help) return row >= 0 && row < static_cast<int>(kForm2ControlCount) ? kForm2Controls[row].name : "";
  return row >= 0 && row < static_cast<int>(kForm1ControlCount) ? kForm1Controls[row].name : "";
}

struct Search {
  bool help;
  std::string name;
  HWND found = nullptr;
  std::vector<HWND> all;
};

BOOL CALLBACK Collect(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  const std::string name = NameOf(child, search->help);
  if (name.empty()) return TRUE;
  search->all.push_back(child);
  if (name == search->name) search->found = child;
  return TRUE;
}

Search Controls(HWND window, bool help, const std::string& name = "") {
  Search search{help, name, nullptr, {}};
  ::EnumChildWindows(window, Collect, reinterpret_cast<LPARAM>(&search));
  return search;
}

HWND Shown(const std::string& window_class, const std::string& title) {
  const HWND window = ::FindWindowW(Widen(window_class).c_str(), Widen(title).c_str());
  return window != nullptr && ::IsWindowVisible(window) ? window : nullptr;
}

HWND FindShown(const std::string& window_class, const std::string& title, int seconds) {
  for (int tries = 0; tries < seconds * 10; ++tries) {
    if (const HWND window = Shown(window_class, title)) return window;
    ::Sleep(100);
  }
  return nullptr;
}

bool WaitGone(const std::string& window_class, const std::string& title) {
  for (int tries = 0; tries < 200; ++tries) {
    if (Shown(window_class, title) == nullptr) return true;
    ::Sleep(100);
  }
  return false;
}

// A control's place in the client area of the window it is in.
RECT PlaceInParent(HWND control) {
  RECT place{};
  ::GetWindowRect(control, &place);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

int Layout(HWND window, bool help) {
  RECT outer{};
  RECT client{};
  ::GetWindowRect(window, &outer);
  ::GetClientRect(window, &client);
  std::printf("outer %ld x %ld at %ld,%ld\n", outer.right - outer.left, outer.bottom - outer.top, outer.left,
              outer.top);
  std::printf("client %ld x %ld\n", client.right, client.bottom);
  for (const HWND control : Controls(window, help).all) {
    const RECT place = PlaceInParent(control);
    const LONG_PTR style = ::GetWindowLongPtrW(control, GWL_STYLE);
    const bool visible = (style & WS_VISIBLE) != 0;
    const bool check_box = ClassName(control) == "Button" && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX;
    const bool checked = check_box && ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // A password edit: the character it shows for each one typed.
    std::string password;
    if (ClassName(control) == "Edit" && (style & ES_PASSWORD) != 0) {
      password = " password " +
                 Narrow(std::wstring(1, static_cast<wchar_t>(::SendMessageW(control, EM_GETPASSWORDCHAR, 0, 0))));
    }
    std::printf("%s %s %ld,%ld %ld x %ld \"%s\"%s%s%s\n", NameOf(control, help).c_str(), ClassName(control).c_str(),
                place.left, place.top, place.right - place.left, place.bottom - place.top,
                ClassName(control) == "Edit" ? "" : Text(control).c_str(), password.c_str(), checked ? " checked" : "",
                visible ? "" : " hidden");
  }
  return 0;
}

BOOL CALLBACK FindMessageBox(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<std::pair<DWORD, HWND>*>(data);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process == found->first && ClassName(window) == "#32770" && ::IsWindowVisible(window)) {
    found->second = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindMainWindow(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<std::pair<DWORD, HWND>*>(data);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process == found->first && ClassName(window) == "TForm1" && ::IsWindowVisible(window)) {
    found->second = window;
    return FALSE;
  }
  return TRUE;
}

// The pixels of a square at the top left of `dc`.
std::vector<COLORREF> Pixels(HDC dc, int size) {
  std::vector<COLORREF> pixels;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) pixels.push_back(::GetPixel(dc, x, y));
  }
  return pixels;
}

// Which of the system's icons a message box shows, judged from the screen
// (an icon handle of another process is no use here): the pixels of its
// icon control against each icon drawn on the same background.
std::string IconShown(HWND icon_control) {
  RECT place{};
  ::GetWindowRect(icon_control, &place);
  const int size = ::GetSystemMetrics(SM_CXICON);
  const HDC screen = ::GetDC(nullptr);
  const HDC memory = ::CreateCompatibleDC(screen);
  const HBITMAP picture = ::CreateCompatibleBitmap(screen, size, size);
  const HGDIOBJ old = ::SelectObject(memory, picture);
  ::BitBlt(memory, 0, 0, size, size, screen, place.left, place.top, SRCCOPY);
  const std::vector<COLORREF> shown = Pixels(memory, size);
  std::string name = "other icon";
  const struct {
    const wchar_t* icon;
    const char* name;
  } icons[] = {{IDI_ERROR, "error icon"},
               {IDI_WARNING, "warning icon"},
               {IDI_INFORMATION, "information icon"},
               {IDI_QUESTION, "question icon"}};
  for (const auto& icon : icons) {
    const HBRUSH background = ::CreateSolidBrush(shown.front());
    const RECT all{0, 0, size, size};
    ::FillRect(memory, &all, background);
    ::DeleteObject(background);
    ::DrawIconEx(memory, 0, 0, ::LoadIconW(nullptr, icon.icon), size, size, 0, nullptr, DI_NORMAL);
    if (Pixels(memory, size) == shown) name = icon.name;
  }
  ::SelectObject(memory, old);
  ::DeleteObject(picture);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return name;
}

BOOL CALLBACK DescribeBoxPart(HWND part, LPARAM data) {
  auto* text = reinterpret_cast<std::string*>(data);
  if (ClassName(part) != "Static") return TRUE;
  const LONG_PTR style = ::GetWindowLongPtrW(part, GWL_STYLE);
  if ((style & SS_TYPEMASK) == SS_ICON) {
    // Shown need not be painted yet.
    std::string icon = IconShown(part);
    for (int tries = 0; tries < 20 && icon == "other icon"; ++tries) {
      ::Sleep(100);
      icon = IconShown(part);
    }
    *text += " [" + icon + "]";
  } else if (!Text(part).empty()) {
    *text += " \"" + Text(part) + "\"";
  }
  return TRUE;
}

int Open(const std::string& program, const std::string& argument) {
  const std::wstring file = Widen(program);
  const std::wstring parameters = L"\"" + Widen(argument) + L"\"";
  SHELLEXECUTEINFOW start{};
  start.cbSize = sizeof start;
  start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  start.lpVerb = L"open";
  start.lpFile = file.c_str();
  start.lpParameters = parameters.c_str();
  start.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&start) || start.hProcess == nullptr) {
    std::printf("cannot start %s\n", program.c_str());
    return 1;
  }
  const DWORD process = ::GetProcessId(start.hProcess);
  for (int tries = 0; tries < 600; ++tries) {
    if (::WaitForSingleObject(start.hProcess, 100) == WAIT_OBJECT_0) break;
    std::pair<DWORD, HWND> box{process, nullptr};
    ::EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&box));
    if (box.second == nullptr) {
      // After an error the window comes up: closed, it ends the program.
      std::pair<DWORD, HWND> main_window{process, nullptr};
      ::EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&main_window));
      if (main_window.second != nullptr) {
        std::printf("main window shown\n");
        ::PostMessageW(main_window.second, WM_CLOSE, 0, 0);
        ::WaitForSingleObject(start.hProcess, 5000);
      }
      continue;
    }
    std::string parts;
    ::EnumChildWindows(box.second, DescribeBoxPart, reinterpret_cast<LPARAM>(&parts));
    std::printf("message box \"%s\":%s\n", Text(box.second).c_str(), parts.c_str());
    std::fflush(stdout);
    ::SendMessageW(box.second, WM_COMMAND, IDOK, 0);
    ::Sleep(200);
  }
  DWORD status = 0;
  if (!::GetExitCodeProcess(start.hProcess, &status) || status == STILL_ACTIVE) {
    std::printf("still running\n");
    ::TerminateProcess(start.hProcess, 1);
    return 1;
  }
  std::printf("exit status %lu\n", status);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "open") return Open(args[1], args[2]);
  if (args.size() == 2 && args[0] == "manifest") {
    const HMODULE file = ::LoadLibraryExW(Widen(args[1]).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const HRSRC found = file == nullptr ? nullptr : ::FindResourceW(file, MAKEINTRESOURCEW(1), RT_MANIFEST);
    if (found == nullptr) return 1;
    const auto* text = static_cast<const char*>(::LockResource(::LoadResource(file, found)));
    std::fwrite(text, 1, ::SizeofResource(file, found), stdout);
    return 0;
  }
  if (args.size() == 2 && args[0] == "icons") {
    std::printf("%u\n", ::ExtractIconExW(Widen(args[1]).c_str(), -1, nullptr, nullptr, 0));
    return 0;
  }
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: window_probe layout|text|point|focus|wait|gone|open ...\n");
    return 2;
  }
  const std::string& command = args[0];
  const bool help = args[1] == "TForm2";
  if (command == "gone") return WaitGone(args[1], args[2]) ? 0 : 1;
  const HWND window = FindShown(args[1], args[2], command == "wait" ? 20 : 2);
  if (window == nullptr) {
    std::printf("no window \"%s\" of class %s\n", args[2].c_str(), args[1].c_str());
    return 1;
  }
  if (command == "wait") return 0;
  if (command == "layout") return Layout(window, help);
  if (command == "focus") {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &thread)) return 1;
    std::printf("%s\n", thread.hwndFocus == nullptr ? "(none)" : NameOf(thread.hwndFocus, help).c_str());
    return 0;
  }
  const HWND control = args.size() > 3 ? Controls(window, help, args[3]).found : nullptr;
  if (control == nullptr) return 1;
  if (command == "text") {
    std::string text = Text(control);
    for (std::size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
    std::printf("%s\n", text.c_str());
    return 0;
  }
  if (command == "point") {
    RECT place{};
    ::GetWindowRect(control, &place);
    std::printf("%ld %ld\n", (place.left + place.right) / 2, (place.top + place.bottom) / 2);
    return 0;
  }
  return 2;
}
