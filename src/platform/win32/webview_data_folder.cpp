#include "platform/win32/webview_data_folder.h"

#include <windows.h>

#include "core/identity/identity.h"
#include "core/ports/folders.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {

std::optional<std::string> webview_data_folder(const std::optional<std::string>& local_data_base) {
  if (!local_data_base || local_data_base->empty()) return std::nullopt;
  return join_path(join_path(*local_data_base, identity::kIdentifier), "EBWebView");
}

unsigned long create_webview_data_folder(const std::string& folder) {
  const std::wstring path = widen(folder);
  // Parents first, every prefix that ends before a separator. Their errors
  // do not count (a drive or a share root refuses to be made): a parent
  // really missing shows in the folder's own error.
  for (std::size_t at = path.find_first_of(L"\\/", 1); at != std::wstring::npos;
       at = path.find_first_of(L"\\/", at + 1)) {
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  }
  if (CreateDirectoryW(path.c_str(), nullptr)) return 0;
  const DWORD error = GetLastError();
  if (error != ERROR_ALREADY_EXISTS) return error;
  // Something by that name: only a folder will do.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ERROR_FILE_EXISTS;
}

}  // namespace orvex::win32
