// The taskbar name orvex.exe claims for its process, read back from the
// system.
#include <windows.h>

#include <shobjidl.h>

#include <gtest/gtest.h>

#include "core/identity/identity.h"
#include "platform/win32/win32_app_user_model_id.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

TEST(Win32AppUserModelId, TheProcessCarriesTheShellsTaskbarName) {
  const auto refused = set_process_app_user_model_id(identity::kAppUserModelId);
  ASSERT_FALSE(refused.has_value()) << refused.value_or("");
  PWSTR name = nullptr;
  const HRESULT read = GetCurrentProcessExplicitAppUserModelID(&name);
  // Wine's shell32 (8.0) answers the setter and keeps nothing to read back;
  // Windows does (the hosted Windows run).
  if (read == E_NOTIMPL) GTEST_SKIP() << "this system's shell32 does not read the process's name back";
  ASSERT_EQ(read, S_OK);
  ASSERT_NE(name, nullptr);
  const std::string text = narrow(name);
  CoTaskMemFree(name);
  EXPECT_EQ(text, identity::kAppUserModelId);
}

}  // namespace
}  // namespace orvex::win32
