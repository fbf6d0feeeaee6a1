// What brevox_add_windows_resources() compiles into a program, read back by
// the program from its own file as Windows reads it: the version information
// and the application manifest (resource 1), and for a window program the
// icon, visual styles and DPI awareness. Built twice (see CMakeLists.txt
// here): as a command-line program and as a window program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::wstring ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class VersionInformation : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring path = ProgramPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version information";
    block_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block_.data()));
  }

  // A value of the US English, Unicode string table; "(none)" when missing.
  std::string Text(const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(block_.data(), key.c_str(), &value, &length) || length == 0) return "(none)";
    return Narrow(static_cast<const wchar_t*>(value));
  }

  std::vector<unsigned char> block_;
};

TEST_F(VersionInformation, NumbersAreTheProjectVersion) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block_.data(), L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
  const DWORD high = (BREVOX_VERSION_MAJOR << 16) | BREVOX_VERSION_MINOR;
  const DWORD low = BREVOX_VERSION_PATCH << 16;
  EXPECT_EQ(info->dwFileVersionMS, high);
  EXPECT_EQ(info->dwFileVersionLS, low);
  EXPECT_EQ(info->dwProductVersionMS, high);
  EXPECT_EQ(info->dwProductVersionLS, low);
  EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(VersionInformation, TextsNameTheProductAndThisProgram) {
  const struct {
    const wchar_t* name;
    std::string expected;
  } cases[] = {
      {L"ProductName", "Brevox"},
      {L"ProductVersion", BREVOX_VERSION},
      {L"FileVersion", BREVOX_VERSION},
      {L"FileDescription", EXPECTED_DESCRIPTION},
      {L"OriginalFilename", EXPECTED_FILE_NAME},
      {L"CompanyName", "Brevox developers"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.name), c.expected) << Narrow(c.name);
  EXPECT_EQ(Text(L"LegalCopyright").rfind("Copyright (c) ", 0), 0u) << Text(L"LegalCopyright");
}

// The manifest Windows applies at start: resource 1 of type RT_MANIFEST.
std::string Manifest() {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MANIFEST);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  const auto* bytes = static_cast<const char*>(LockResource(loaded));
  return bytes == nullptr ? std::string() : std::string(bytes, SizeofResource(nullptr, found));
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ApplicationManifest, SettingsEveryProgramHas) {
  const std::string manifest = Manifest();
  ASSERT_FALSE(manifest.empty()) << "no manifest resource";
  const char* required[] = {
      R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
      R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)",
      R"(<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>)",  // Windows 7
      R"(<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>)",  // 8
      R"(<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>)",  // 8.1
      R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",  // 10 and 11
  };
  for (const char* part : required) EXPECT_TRUE(Holds(manifest, part)) << part << "\nmissing from\n" << manifest;
  // The programs work in the system's ANSI code page; UTF-8 must not replace it.
  EXPECT_FALSE(Holds(manifest, "activeCodePage")) << manifest;
}

// The window program's additions, and nothing of them in the others.
TEST(ApplicationManifest, IconVisualStylesAndDpiAwarenessOnlyWhereAskedFor) {
  const bool window = EXPECT_WINDOW_SETTINGS != 0;
  const std::string manifest = Manifest();
  const char* window_parts[] = {
      R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
      R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
      R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor<)",
  };
  for (const char* part : window_parts) EXPECT_EQ(Holds(manifest, part), window) << part << "\nin\n" << manifest;
  EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_GROUP_ICON) != nullptr, window) << "icon 1";
  if (window) {
    EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)), nullptr);
  }
}

}  // namespace
