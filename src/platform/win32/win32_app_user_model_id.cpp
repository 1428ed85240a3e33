#include "platform/win32/win32_app_user_model_id.h"

#include <windows.h>

#include <shobjidl.h>

#include "platform/win32/webview_failure.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {

std::optional<std::string> set_process_app_user_model_id(std::string_view id) {
  const std::wstring wide = widen(id);
  const HRESULT result = SetCurrentProcessExplicitAppUserModelID(wide.c_str());
  if (SUCCEEDED(result)) return std::nullopt;
  return "the taskbar name " + std::string(id) + " could not be set (HRESULT " + hresult_hex(result) +
         "): the shell's windows may show apart from its pinned shortcut";
}

}  // namespace orvex::win32
