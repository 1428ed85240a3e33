#include "platform/win32/win32_system.h"

#include <windows.h>

#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "core/log/fatal_error.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

// One handle, closed when it goes out of scope.
struct FileHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  explicit FileHandle(HANDLE h) : handle(h) {}
  ~FileHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool valid() const { return handle != INVALID_HANDLE_VALUE; }
  void close() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
  HANDLE release() {
    const HANDLE kept = handle;
    handle = INVALID_HANDLE_VALUE;
    return kept;
  }
};

class Win32HeldFile final : public HeldFile {
 public:
  explicit Win32HeldFile(HANDLE handle) : handle_(handle) {}
  ~Win32HeldFile() override { CloseHandle(handle_); }
  Win32HeldFile(const Win32HeldFile&) = delete;
  Win32HeldFile& operator=(const Win32HeldFile&) = delete;

 private:
  HANDLE handle_;
};

// Reads from the handle's start to its end; true when that is exactly the
// expected bytes.
bool read_back_equals(HANDLE handle, std::string_view expected) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) return false;
  std::vector<char> buffer(65536);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
    if (got == 0) return expected.empty();
    if (got > expected.size() || std::memcmp(buffer.data(), expected.data(), got) != 0) return false;
    expected.remove_prefix(got);
  }
}

std::wstring backslashed(const std::string& path) {
  std::wstring wide = widen(path);
  for (auto& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

std::string error_text(const std::string& what, DWORD error) {
  return what + ": system error " + std::to_string(error);
}

EntryKind kind_of(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::kOther;
  return EntryKind::kFile;
}

// The entries of a folder open with FILE_LIST_DIRECTORY, read through that
// handle itself (a listing by name would open the folder again, and could
// not share with a handle that keeps it from being deleted).
std::optional<std::vector<FolderEntry>> entries_of(HANDLE folder) {
  // FILE_ID_BOTH_DIR_INFO wants 8-byte alignment.
  std::vector<std::uint64_t> buffer(8192);
  const auto size = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
  std::vector<FolderEntry> entries;
  FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(folder, request, buffer.data(), size)) {
      if (GetLastError() == ERROR_NO_MORE_FILES) return entries;
      return std::nullopt;
    }
    request = FileIdBothDirectoryInfo;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..")
        entries.push_back(FolderEntry{narrow(name), kind_of(entry->FileAttributes)});
      if (entry->NextEntryOffset == 0) break;
      bytes += entry->NextEntryOffset;
    }
  }
}

bool write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

template <typename Function>
Function system_function(const wchar_t* module, const char* name) {
  HMODULE library = GetModuleHandleW(module);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> Win32Env::get(std::string_view name) const {
  const std::wstring wide_name = widen(name);
  SetLastError(ERROR_SUCCESS);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    // An empty but set variable also reads as 0; only the error tells them apart.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  value.resize(length);
  // Unpaired surrogates are not valid text.
  for (std::size_t i = 0; i < value.size(); ++i) {
    const wchar_t unit = value[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= value.size() || value[i + 1] < 0xDC00 || value[i + 1] > 0xDFFF) return std::nullopt;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return narrow(value);
}

FileTime Win32Clock::now() {
  FILETIME time{};
  GetSystemTimePreciseAsFileTime(&time);
  ULARGE_INTEGER value{};
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<FileTime>(value.QuadPart);
}

void Win32Clock::sleep_for(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

std::optional<std::string> Win32Folders::log_base() const {
  auto appdata = env_.get("APPDATA");
  if (!appdata || appdata->empty()) return std::nullopt;
  return appdata;
}

namespace {

std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::string> folder;
  if (SUCCEEDED(result) && path != nullptr) folder = narrow(path);
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::optional<std::string> Win32Folders::config_base() const {
  return known_folder(FOLDERID_RoamingAppData);
}

std::optional<std::string> Win32Folders::local_data_base() const {
  return known_folder(FOLDERID_LocalAppData);
}

std::string Win32Folders::temp() const {
  using GetTempPath2 = DWORD(WINAPI*)(DWORD, LPWSTR);
  static const auto get_temp_path2 = system_function<GetTempPath2>(L"kernel32.dll", "GetTempPath2W");
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD length =
      get_temp_path2 != nullptr ? get_temp_path2(MAX_PATH + 1, buffer) : GetTempPathW(MAX_PATH + 1, buffer);
  // No stand-in such as C:\Windows\Temp: other users may create files there.
  if (length == 0 || length > MAX_PATH + 1) return {};
  return narrow(std::wstring_view(buffer, length));
}

std::optional<std::string> Win32Folders::resources() const {
  const auto exe = executable();
  if (!exe) return std::nullopt;
  return folder_of(*exe);
}

std::optional<std::string> Win32Folders::executable() const {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return narrow(path);
    }
    if (path.size() >= 32768) return std::nullopt;
    path.resize(path.size() * 2);
  }
}

namespace {

// The current user's security identifier as text ("S-1-5-21-..."), or nothing.
std::optional<std::wstring> current_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::optional<std::wstring> sid;
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    LPWSTR text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      sid = std::wstring(text);
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return sid;
}

}  // namespace

bool Win32Files::create_private_directory(const std::string& path) {
  const auto sid = current_user_sid();
  if (!sid) return false;
  // Full control for SYSTEM and this user, nothing inherited from the parent
  // (a temporary folder such as C:\Windows\Temp lets every user add files).
  const std::wstring rules = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + *sid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(rules.c_str(), SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  std::wstring wide = widen(path);
  for (auto& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // CreateDirectoryW never reuses an existing name.
  const bool made = CreateDirectoryW(wide.c_str(), &attributes) != 0;
  LocalFree(descriptor);
  return made;
}

bool Win32Files::create_directories(const std::string& path) {
  std::wstring wide = widen(path);
  for (auto& c : wide) {
    if (c == L'/') c = L'\\';
  }
  const DWORD existing = GetFileAttributesW(wide.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) return (existing & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const auto slash = wide.find_last_of(L'\\');
  if (slash != std::wstring::npos && slash > 0 && wide[slash - 1] != L':' && wide[slash - 1] != L'\\') {
    if (!create_directories(narrow(wide.substr(0, slash)))) return false;
  }
  if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
  const DWORD now = GetFileAttributesW(wide.c_str());
  return now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::uint64_t> Win32Files::file_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool Win32Files::is_regular_file(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32Files::rename_replace(const std::string& from, const std::string& to) {
  return MoveFileExW(widen(from).c_str(), widen(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool Win32Files::append(const std::string& path, std::string_view bytes) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link or junction itself
  // instead of its target; such a handle is then refused without writing.
  FileHandle file(CreateFileW(widen(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return false;
  }
  return write_all(file.handle, bytes);
}

std::optional<std::string> Win32Files::read(const std::string& path, std::uint64_t max_bytes) {
  FileHandle file(CreateFileW(widen(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > max_bytes) return std::nullopt;
  std::string content;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.handle, buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    content.append(buffer, got);
    // The file may have grown since its size was read.
    if (content.size() > max_bytes) return std::nullopt;
  }
  return content;
}

bool Win32Files::write_durably(const std::string& path, std::string_view bytes) {
  const std::wstring wide = widen(path);
  // DeleteFileW removes a symbolic link itself, never its target; CREATE_NEW
  // then refuses anything that took the name in between.
  if (!DeleteFileW(wide.c_str())) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
  }
  FileHandle file(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  return file.valid() && write_all(file.handle, bytes) && FlushFileBuffers(file.handle) != 0;
}

std::unique_ptr<HeldFile> Win32Files::write_and_hold(const std::string& path, std::string_view bytes) {
  const std::wstring wide = widen(path);
  if (!DeleteFileW(wide.c_str())) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return nullptr;
  }
  // No handle below shares deleting: from here until the hold ends the file
  // can be neither deleted nor renamed.
  FileHandle writer(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!writer.valid() || !write_all(writer.handle, bytes) || !FlushFileBuffers(writer.handle)) return nullptr;
  // A handle that shares reading only cannot be opened while the writer is
  // open (it would refuse the writer's own access), and a process cannot be
  // started from a file open for writing. So the write access is handed
  // over in two reopenings of the same file, never leaving it without a
  // handle: the step between shares writing, and the read-back below
  // refuses whatever was written through that.
  FileHandle step(ReOpenFile(writer.handle, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0));
  if (!step.valid()) return nullptr;
  writer.close();
  // Fails while anyone else has it open for writing.
  FileHandle held(ReOpenFile(step.handle, GENERIC_READ, FILE_SHARE_READ, 0));
  if (!held.valid()) return nullptr;
  step.close();
  if (!read_back_equals(held.handle, bytes)) return nullptr;
  return std::make_unique<Win32HeldFile>(held.release());
}

std::optional<std::vector<FolderEntry>> Win32Files::list_folder(const std::string& path) {
  FileHandle folder(CreateFileW(backslashed(path).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.valid()) return std::nullopt;
  return entries_of(folder.handle);
}

FolderRemovalOutcome Win32Files::remove_folder_of_files(const std::string& path) {
  std::wstring wide = backslashed(path);
  while (wide.size() > 1 && wide.back() == L'\\' && wide[wide.size() - 2] != L':') wide.pop_back();
  // The entry's own attributes: a link is not followed to see what it
  // points at. (Wine 8 tells a symbolic link only by its name: a handle
  // opened as the link itself still reads as its target there.)
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return {FolderRemoval::kNotAFolder, {}};
    return {FolderRemoval::kFailed, error_text(path, error)};
  }
  if (kind_of(attributes) != EntryKind::kFolder) return {FolderRemoval::kNotAFolder, {}};
  // Opened as itself (a link swapped in since is opened as the link and
  // refused below), and without sharing deletion: while this handle is
  // open nobody renames, replaces or removes the folder, so the names
  // inside it below lead into this folder and nowhere else.
  FileHandle folder(CreateFileW(wide.c_str(),
                                DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder.valid()) return {FolderRemoval::kFailed, error_text(path, GetLastError())};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(folder.handle, &info)) {
    return {FolderRemoval::kFailed, error_text(path, GetLastError())};
  }
  if (kind_of(info.dwFileAttributes) != EntryKind::kFolder) return {FolderRemoval::kNotAFolder, {}};
  const auto entries = entries_of(folder.handle);
  if (!entries) return {FolderRemoval::kFailed, error_text(path, GetLastError())};
  for (const auto& entry : *entries) {
    if (entry.kind != EntryKind::kFile) return {FolderRemoval::kHoldsOtherEntries, {}};
  }
  for (const auto& entry : *entries) {
    // DeleteFileW removes a link that took a file's name as the link.
    if (DeleteFileW((wide + L"\\" + widen(entry.name)).c_str())) continue;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND)
      return {FolderRemoval::kFailed, error_text(path + "\\" + entry.name, error)};
  }
  // Removed through the handle when it closes: the folder itself, never
  // what a name would lead to by then. Refused while it is not empty.
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(folder.handle, FileDispositionInfo, &disposition, sizeof disposition)) {
    return {FolderRemoval::kFailed, error_text(path, GetLastError())};
  }
  folder.close();
  return {FolderRemoval::kRemoved, {}};
}

bool Win32Files::sync_directory(const std::string&) {
  return true;
}

bool Win32Files::remove(const std::string& path) {
  return DeleteFileW(widen(path).c_str()) != 0;
}

void Win32ThreadNames::name_current_thread(std::string_view name) {
  using SetThreadDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description =
      system_function<SetThreadDescription>(L"kernel32.dll", "SetThreadDescription");
  if (set_description == nullptr) return;
  // Wine answers with a success code other than S_OK; the name is not worth a retry.
  (void)set_description(GetCurrentThread(), widen(name).c_str());
}

namespace {

// The filter that was in place before ours (a debugger's or an error
// reporter's): it still decides what happens once the PANIC line is written.
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER>& previous_exception_filter() {
  static std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> previous{nullptr};
  return previous;
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
  char message[96];
  const auto* record = pointers != nullptr ? pointers->ExceptionRecord : nullptr;
  std::snprintf(message, sizeof message, "unhandled exception 0x%08lX at %p",
                record != nullptr ? static_cast<unsigned long>(record->ExceptionCode) : 0UL,
                record != nullptr ? record->ExceptionAddress : nullptr);
  report_failure(Failure{std::string(message), std::nullopt});
  if (const auto previous = previous_exception_filter().load(); previous != nullptr)
    return previous(pointers);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void install_unhandled_exception_filter() {
  const auto before = SetUnhandledExceptionFilter(on_unhandled_exception);
  // Installed twice, ours must not become its own predecessor.
  if (before != on_unhandled_exception) previous_exception_filter().store(before);
}

}  // namespace orvex::win32
