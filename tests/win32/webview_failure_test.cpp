// What the user is told when the web view cannot come up, and the web
// view's user-data folder, against the real file system.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/win32/webview_data_folder.h"
#include "platform/win32/webview_failure.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"
#include "tests/win32/test_support.h"

namespace orvex::win32 {
namespace {

using testing::TempFolder;

TEST(WebViewFailure, NamesTheStepTheCodeInHexAndWhatToDo) {
  const std::string folder = "C:\\Users\\a\\AppData\\Local\\com.lanterbrook.orvex\\EBWebView";
  struct Case {
    WebViewStep step;
    HRESULT result;
    std::string starts;
    std::string advice;
  };
  const Case cases[] = {
      {WebViewStep::kRuntime, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
       "no WebView2 Runtime was found (HRESULT 0x80070002). ", "is not installed. Install"},
      // Any other answer from the loader still points at the runtime.
      {WebViewStep::kRuntime, E_FAIL, "no WebView2 Runtime was found (HRESULT 0x80004005). ",
       "may be missing or damaged. Install"},
      {WebViewStep::kEnvironment, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
       "the WebView2 environment could not be created (HRESULT 0x80070002). ", "is not installed. Install"},
      {WebViewStep::kEnvironment, E_ACCESSDENIED,
       "the WebView2 environment could not be created (HRESULT 0x80070005). ", folder + " cannot be written"},
      {WebViewStep::kDataFolder, HRESULT_FROM_WIN32(ERROR_FILE_EXISTS),
       "the web view's data folder could not be created (HRESULT 0x80070050). ", "A file stands where"},
      {WebViewStep::kEnvironment, HRESULT_FROM_WIN32(ERROR_INVALID_STATE),
       "the WebView2 environment could not be created (HRESULT 0x8007139F). ",
       folder + " is in use by another program started with other browser options"},
      {WebViewStep::kController, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION),
       "the web view could not be created (HRESULT 0x80070020). ", folder + " is locked by another program"},
      {WebViewStep::kController, E_ABORT, "the web view could not be created (HRESULT 0x80004004). ",
       "Repair or reinstall"},
      // The folder still held by the browser process of a run that ended:
      // nothing to repair.
      {WebViewStep::kController, HRESULT_FROM_WIN32(ERROR_BUSY),
       "the web view could not be created (HRESULT 0x800700AA). ",
       folder + " is still held by a browser process that is shutting down"},
      // The runtime's answer when it may not write the user-data folder.
      {WebViewStep::kEnvironment, E_UNEXPECTED,
       "the WebView2 environment could not be created (HRESULT 0x8000FFFF). ",
       "cannot write the web view's data folder " + folder},
      {WebViewStep::kRuntime, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
       "no WebView2 Runtime was found (HRESULT 0x8007007E). ",
       "WebView2Loader.dll is missing beside orvex.exe"},
      {WebViewStep::kBrowserProcess, HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED),
       "the WebView2 browser process kept exiting (HRESULT 0x8007042B). ", "Repair or reinstall"},
  };
  for (const auto& c : cases) {
    const std::string text = describe_webview_failure(c.step, c.result, folder);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.rfind(c.starts, 0), 0u);
    EXPECT_NE(text.find(c.advice), std::string::npos);
    const bool about_runtime =
        c.advice.find("Install") != std::string::npos || c.advice.find("reinstall") != std::string::npos;
    // Wherever the runtime is the trouble, the text says where it comes from.
    EXPECT_EQ(text.find(kRuntimeDownload) != std::string::npos, about_runtime);
  }
}

TEST(WebViewDataFolder, IsTheApplicationsFolderUnderTheBase) {
  const struct {
    std::optional<std::string> base;
    std::optional<std::string> folder;
  } cases[] = {
      // The runtime adds its own EBWebView below.
      {"C:\\Users\\a\\AppData\\Local", "C:\\Users\\a\\AppData\\Local\\com.lanterbrook.orvex"},
      {"C:\\Users\\a\\AppData\\Local\\", "C:\\Users\\a\\AppData\\Local\\com.lanterbrook.orvex"},
      {std::string(), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(webview_data_folder(c.base), c.folder);
}

TEST(WebViewDataFolder, LivesUnderTheUsersLocalAppData) {
  Win32Env env;
  Win32Folders folders(env);
  const auto base = folders.local_data_base();
  ASSERT_TRUE(base.has_value());
  // Per user and local: not the roaming folder, not the program's own.
  EXPECT_NE(base, folders.config_base());
  const auto folder = webview_data_folder(base);
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->rfind(*base, 0), 0u);
  EXPECT_EQ(folder->substr(folder->size() - std::string("\\com.lanterbrook.orvex").size()),
            "\\com.lanterbrook.orvex");
}

// An earlier version's profile (in EBWebView\EBWebView) moves up to where
// the runtime now keeps it; where it cannot move, it is used where it is.
TEST(WebViewDataFolder, AnEarlierVersionsProfileIsKept) {
  TempFolder temp;
  const std::string folder = temp.path() + "\\com.lanterbrook.orvex";
  const std::string nested = folder + "\\EBWebView\\EBWebView\\Default";
  ASSERT_EQ(create_webview_data_folder(nested), 0u);
  { std::ofstream(nested + "\\Cookies") << "the user's cookies"; }
  EXPECT_EQ(adopt_earlier_webview_data(folder), folder);
  std::ifstream moved(folder + "\\EBWebView\\Default\\Cookies");
  std::string text;
  std::getline(moved, text);
  EXPECT_EQ(text, "the user's cookies");
  EXPECT_EQ(GetFileAttributesW(widen(folder + "\\EBWebView\\EBWebView").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(widen(folder + "\\EBWebView.moving").c_str()), INVALID_FILE_ATTRIBUTES);
  // Nothing to adopt the second time.
  EXPECT_EQ(adopt_earlier_webview_data(folder), folder);
  moved.close();

  // The old folder holds more than the runtime's profile: left, and used.
  const std::string other = temp.path() + "\\other";
  ASSERT_EQ(create_webview_data_folder(other + "\\EBWebView\\EBWebView"), 0u);
  { std::ofstream(other + "\\EBWebView\\notes.txt") << "kept"; }
  EXPECT_EQ(adopt_earlier_webview_data(other), other + "\\EBWebView");
  EXPECT_NE(GetFileAttributesW(widen(other + "\\EBWebView\\EBWebView").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WebViewDataFolder, IsCreatedWithItsParentsAndKeptWhenThere) {
  TempFolder temp;
  const std::string folder = temp.path() + "\\Local\\com.lanterbrook.orvex\\EBWebView";
  EXPECT_EQ(create_webview_data_folder(folder), 0u);
  const DWORD attributes = GetFileAttributesW(widen(folder).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(create_webview_data_folder(folder), 0u);  // already there
  EXPECT_EQ(create_webview_data_folder(folder + "\\"), 0u);
  RemoveDirectoryW(widen(folder).c_str());
  RemoveDirectoryW(widen(temp.path() + "\\Local\\com.lanterbrook.orvex").c_str());
  RemoveDirectoryW(widen(temp.path() + "\\Local").c_str());
}

TEST(WebViewDataFolder, AFileInTheWayIsAnError) {
  TempFolder temp;
  const std::string in_the_way = temp.file("EBWebView");
  std::ofstream(in_the_way) << "not a folder";  // an ASCII temporary path
  EXPECT_EQ(create_webview_data_folder(in_the_way), static_cast<unsigned long>(ERROR_FILE_EXISTS));
  EXPECT_NE(create_webview_data_folder(in_the_way + "\\inner"), 0u);
  DeleteFileW(widen(in_the_way).c_str());
}

}  // namespace
}  // namespace orvex::win32
