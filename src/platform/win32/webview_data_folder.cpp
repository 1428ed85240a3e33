#include "platform/win32/webview_data_folder.h"

#include <windows.h>

#include "core/identity/identity.h"
#include "core/ports/folders.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {

std::optional<std::string> webview_data_folder(const std::optional<std::string>& local_data_base) {
  if (!local_data_base || local_data_base->empty()) return std::nullopt;
  return join_path(*local_data_base, identity::kIdentifier);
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

namespace {

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The folder holds nothing but the one entry named.
bool holds_only(const std::wstring& folder, const std::wstring& name) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool only = true;
  do {
    const std::wstring entry = found.cFileName;
    if (entry != L"." && entry != L".." && entry != name) only = false;
  } while (only && FindNextFileW(search, &found));
  FindClose(search);
  return only;
}

}  // namespace

std::string adopt_earlier_webview_data(const std::string& folder) {
  const std::wstring base = widen(folder);
  const std::wstring old_folder = base + L"\\EBWebView";
  const std::wstring nested = old_folder + L"\\EBWebView";
  if (!is_folder(nested)) return folder;
  // Anything beside the nested profile would not be the runtime's alone:
  // left where it is, and used where it is.
  if (!holds_only(old_folder, L"EBWebView")) return narrow(old_folder);
  const std::wstring moving = base + L"\\EBWebView.moving";
  if (!MoveFileExW(old_folder.c_str(), moving.c_str(), 0)) return narrow(old_folder);
  if (!MoveFileExW((moving + L"\\EBWebView").c_str(), old_folder.c_str(), 0)) {
    MoveFileExW(moving.c_str(), old_folder.c_str(), 0);
    return narrow(old_folder);
  }
  RemoveDirectoryW(moving.c_str());
  return folder;
}

}  // namespace orvex::win32
