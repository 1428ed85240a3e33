// Text, files, folders, environment, registry, processes and the loopback
// check against the real system calls.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which it needs.
#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "core/autostart/registry_sign_in_entry.h"
#include "platform/win32/win32_net.h"
#include "platform/win32/win32_opener.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"
#include "tests/support/files_printing.h"
#include "tests/win32/test_support.h"

namespace orvex::win32 {
namespace {

using testing::TempFolder;

TEST(Win32Text, RoundTripsEveryPlane) {
  for (const std::string text : {"", "plain", "caf\xC3\xA9", "\xE2\x80\x99quote\xE2\x80\x99",
                                 "\xF0\x9F\x98\x80 emoji", "C:\\Users\\J\xC3\xBCrgen\\AppData"}) {
    EXPECT_EQ(narrow(widen(text)), text);
  }
  EXPECT_EQ(widen("\xF0\x9F\x98\x80").size(), 2u);  // one surrogate pair
}

TEST(Win32Files, AppendsReadsReplacesAndRemoves) {
  TempFolder folder;
  Win32Files files;
  const std::string nested = folder.path() + "\\a\\b\\c";
  ASSERT_TRUE(files.create_directories(nested));
  EXPECT_TRUE(files.create_directories(nested));  // already there
  const std::string log = nested + "\\crash.log";
  EXPECT_FALSE(files.is_regular_file(log));
  EXPECT_FALSE(files.file_size(log).has_value());
  ASSERT_TRUE(files.append(log, "one\n"));
  ASSERT_TRUE(files.append(log, "two\n"));
  EXPECT_EQ(files.read(log, 100), "one\ntwo\n");
  EXPECT_EQ(files.file_size(log), 8u);
  EXPECT_FALSE(files.read(log, 7).has_value());       // larger than allowed
  EXPECT_FALSE(files.read(nested, 100).has_value());  // a folder
  EXPECT_FALSE(files.file_size(nested).has_value());

  const std::string settings = nested + "\\display.json";
  ASSERT_TRUE(files.write_durably(settings + ".tmp", "{\"a\":1}"));
  ASSERT_TRUE(files.write_durably(settings, "old"));
  ASSERT_TRUE(files.rename_replace(settings + ".tmp", settings));
  EXPECT_EQ(files.read(settings, 100), "{\"a\":1}");
  EXPECT_FALSE(files.is_regular_file(settings + ".tmp"));
  EXPECT_TRUE(files.remove(settings));
  EXPECT_FALSE(files.remove(settings));
}

TEST(Win32Files, AppendsWhileAnotherHandleHoldsTheFileOpen) {
  TempFolder folder;
  Win32Files files;
  const std::string log = folder.file("shared.log");
  ASSERT_TRUE(files.append(log, "a"));
  // A reader (an editor, the user's tail) keeps the log open with full sharing.
  HANDLE reader =
      CreateFileW(widen(log).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(files.append(log, "b"));
  CloseHandle(reader);
  EXPECT_EQ(files.read(log, 10), "ab");
}

// From the hand-over's write until the installer has started: nobody may
// write, replace, rename or delete the held file, while reading it (msiexec
// opens a package sharing reading only) and starting a program from it
// (CreateProcess, and ShellExecuteExW as the opener does) stay possible.
TEST(Win32Files, AHeldFileCanBeReadAndStartedButNotChanged) {
  TempFolder folder;
  Win32Files files;
  const auto program = files.read(testing::own_executable(), std::uint64_t{1} << 30);
  ASSERT_TRUE(program.has_value());
  const std::string copy = folder.file("held.exe");
  const std::wstring wide = widen(copy);
  auto held = files.write_and_hold(copy, *program);
  ASSERT_NE(held, nullptr);

  HANDLE writer =
      CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(DeleteFileW(wide.c_str()));
  EXPECT_FALSE(MoveFileExW(wide.c_str(), (wide + L".moved").c_str(), 0));
  const std::string other = folder.file("other.exe");
  ASSERT_TRUE(files.write_durably(other, "MZ another program"));
  EXPECT_FALSE(files.rename_replace(other, copy));
  EXPECT_FALSE(files.write_durably(copy, "MZ another program"));

  EXPECT_EQ(files.read(copy, program->size()), *program);
  HANDLE package_reader =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(package_reader, INVALID_HANDLE_VALUE);
  if (package_reader != INVALID_HANDLE_VALUE) CloseHandle(package_reader);
  Win32Processes processes;
  const auto outcome =
      processes.run({copy, {"--child-echo", "held"}, ConsoleMode::kNoWindow, true}, std::chrono::seconds(60));
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exit_code, 7);
  Win32Opener opener;
  EXPECT_TRUE(opener.launch(copy, {"--child-sleep", "0"}));

  // Let go (and once the started copies have ended) it may go.
  held.reset();
  EXPECT_TRUE(testing::pump_until([&] { return DeleteFileW(wide.c_str()) != 0; }, std::chrono::seconds(30)));
  EXPECT_EQ(files.write_and_hold(folder.file("missing\\held.exe"), "MZ"), nullptr);
}

// A link to a folder, made as the system allows: a junction on Windows;
// Wine 8 makes none (nor a symbolic link), but reports a host symbolic
// link as a reparse point, so there the host's ln makes one. Removed as a
// link when it goes (Wine's RemoveDirectoryW would follow it).
class FolderLink {
 public:
  FolderLink(const std::string& link, const std::string& target) : link_(widen(link)) {
    junction_ = make_junction(link_, widen(target));
    if (!junction_) host_command({"/bin/ln", "-s", unix_name(widen(target)), unix_name(link_)}, true);
  }
  ~FolderLink() {
    if (junction_) {
      RemoveDirectoryW(link_.c_str());
    } else if (made()) {
      host_command({"/bin/rm", unix_name(link_)}, false);
    }
  }
  FolderLink(const FolderLink&) = delete;
  FolderLink& operator=(const FolderLink&) = delete;

  bool made() const {
    const DWORD attributes = GetFileAttributesW(link_.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }

 private:
  // The mount-point form of a reparse buffer (ntifs.h is not in the SDK).
  struct MountPointBuffer {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
    wchar_t paths[1024];
  };

  static bool make_junction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool made = false;
    const std::wstring substitute = L"\\??\\" + target;
    if (folder != INVALID_HANDLE_VALUE && (substitute.size() + target.size() + 2) < 1024) {
      MountPointBuffer buffer{};
      buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
      buffer.substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
      buffer.print_offset = static_cast<WORD>(buffer.substitute_length + sizeof(wchar_t));
      buffer.print_length = static_cast<WORD>(target.size() * sizeof(wchar_t));
      std::copy(substitute.begin(), substitute.end(), buffer.paths);
      std::copy(target.begin(), target.end(), buffer.paths + substitute.size() + 1);
      buffer.data_length = static_cast<WORD>(8 + buffer.print_offset + buffer.print_length + sizeof(wchar_t));
      DWORD returned = 0;
      made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &buffer, buffer.data_length + 8u, nullptr, 0,
                             &returned, nullptr) != 0;
    }
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    if (!made) RemoveDirectoryW(link.c_str());
    return made;
  }

  // Wine's name of the path on the host ("" outside Wine).
  static std::string unix_name(const std::wstring& path) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto to_unix = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (to_unix == nullptr) return {};
    // The parent exists; the name itself may not yet.
    const auto slash = path.find_last_of(L'\\');
    char* parent = to_unix(path.substr(0, slash).c_str());
    if (parent == nullptr) return {};
    std::string name = std::string(parent) + "/" + narrow(path.substr(slash + 1));
    HeapFree(GetProcessHeap(), 0, parent);
    return name;
  }

  // Runs a host program (Wine starts one given by its host path) and waits
  // until the link is there (or gone) as asked.
  void host_command(const std::vector<std::string>& argv, bool link_wanted) {
    for (const auto& argument : argv) {
      if (argument.empty()) return;
    }
    std::wstring line;
    for (const auto& argument : argv) line += (line.empty() ? L"\"" : L" \"") + widen(argument) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
      return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    testing::pump_until([&] { return made() == link_wanted; }, std::chrono::seconds(10));
  }

  std::wstring link_;
  bool junction_ = false;
};

std::vector<FolderEntry> sorted(std::vector<FolderEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

TEST(Win32Files, ListsEachEntryAsItself) {
  TempFolder folder;
  Win32Files files;
  const std::string listed = folder.file("listed");
  ASSERT_TRUE(files.create_directories(listed + "\\sub"));
  ASSERT_TRUE(files.write_durably(listed + "\\file.txt", "x"));
  ASSERT_TRUE(files.write_durably(listed + "\\caf\xC3\xA9.txt", "x"));
  EXPECT_EQ(sorted(files.list_folder(listed).value_or(std::vector<FolderEntry>{})),
            (std::vector<FolderEntry>{{"caf\xC3\xA9.txt", EntryKind::kFile},
                                      {"file.txt", EntryKind::kFile},
                                      {"sub", EntryKind::kFolder}}));
  EXPECT_EQ(files.list_folder(listed + "\\sub"), std::vector<FolderEntry>{});
  EXPECT_FALSE(files.list_folder(folder.file("missing")).has_value());
  // The temporary folder as Win32Folders tells it, with its last backslash.
  Win32Env env;
  EXPECT_TRUE(files.list_folder(Win32Folders(env).temp()).has_value());
}

// An update folder's files go, then the folder; a folder holding anything
// else keeps all of it; a file still open without sharing deletion (as a
// running installer's image is) keeps it until the next time.
TEST(Win32Files, RemovesOnlyFoldersOfFiles) {
  TempFolder folder;
  Win32Files files;
  const std::string plain = folder.file("plain");
  ASSERT_TRUE(files.create_directories(plain));
  ASSERT_TRUE(files.write_durably(plain + "\\orvex-installer.exe", "MZ"));
  ASSERT_TRUE(files.write_durably(plain + "\\Orvex.msi", "x"));
  const auto removed = files.remove_folder_of_files(plain);
  EXPECT_EQ(removed.result, FolderRemoval::kRemoved) << removed.error;
  EXPECT_EQ(GetFileAttributesW(widen(plain).c_str()), INVALID_FILE_ATTRIBUTES);
  const std::string empty = folder.file("empty\\");
  ASSERT_TRUE(files.create_directories(empty));
  EXPECT_EQ(files.remove_folder_of_files(empty).result, FolderRemoval::kRemoved);

  const std::string nested = folder.file("nested");
  ASSERT_TRUE(files.create_directories(nested + "\\sub"));
  ASSERT_TRUE(files.write_durably(nested + "\\orvex-installer.exe", "MZ"));
  EXPECT_EQ(files.remove_folder_of_files(nested).result, FolderRemoval::kHoldsOtherEntries);
  EXPECT_EQ(files.read(nested + "\\orvex-installer.exe", 10), "MZ");
  EXPECT_NE(GetFileAttributesW(widen(nested + "\\sub").c_str()), INVALID_FILE_ATTRIBUTES);

  EXPECT_EQ(files.remove_folder_of_files(folder.file("missing")).result, FolderRemoval::kNotAFolder);
  ASSERT_TRUE(files.write_durably(folder.file("a file"), "x"));
  EXPECT_EQ(files.remove_folder_of_files(folder.file("a file")).result, FolderRemoval::kNotAFolder);
  EXPECT_EQ(files.read(folder.file("a file"), 10), "x");

  const std::string in_use = folder.file("in-use");
  ASSERT_TRUE(files.create_directories(in_use));
  ASSERT_TRUE(files.write_durably(in_use + "\\orvex-installer.exe", "MZ"));
  HANDLE open = CreateFileW(widen(in_use + "\\orvex-installer.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  const auto failed = files.remove_folder_of_files(in_use);
  CloseHandle(open);
  EXPECT_EQ(failed.result, FolderRemoval::kFailed);
  EXPECT_EQ(failed.error.rfind(in_use + "\\orvex-installer.exe: ", 0), 0u) << failed.error;
  EXPECT_EQ(files.read(in_use + "\\orvex-installer.exe", 10), "MZ");
  EXPECT_EQ(files.remove_folder_of_files(in_use).result, FolderRemoval::kRemoved);
}

// A link named like an update folder, or inside one, leads nowhere: what it
// points at keeps every file.
TEST(Win32Files, RemovingAFolderNeverFollowsALink) {
  TempFolder folder;
  Win32Files files;
  const std::string victim = folder.file("documents");
  // Files only: a removal that followed a link would take them.
  ASSERT_TRUE(files.create_directories(victim));
  ASSERT_TRUE(files.write_durably(victim + "\\letter.txt", "the user's letter"));
  ASSERT_TRUE(files.write_durably(victim + "\\photo.txt", "the user's photo"));
  const std::string update_folder = folder.file("orvex-update-0123456789abcdef0123456789abcdef");
  const FolderLink link(update_folder, victim);
  if (!link.made()) GTEST_SKIP() << "this system makes no link to a folder here";
  const std::string holder = folder.file("holder");
  ASSERT_TRUE(files.create_directories(holder));
  ASSERT_TRUE(files.write_durably(holder + "\\orvex-installer.exe", "MZ"));
  const FolderLink inner(holder + "\\setup", victim);
  ASSERT_TRUE(inner.made());

  const auto entries = files.list_folder(folder.path());
  ASSERT_TRUE(entries.has_value());
  const auto at = std::find_if(entries->begin(), entries->end(), [](const FolderEntry& entry) {
    return entry.name == "orvex-update-0123456789abcdef0123456789abcdef";
  });
  ASSERT_NE(at, entries->end());
  EXPECT_EQ(at->kind, EntryKind::kLink);
  EXPECT_EQ(
      sorted(files.list_folder(holder).value_or(std::vector<FolderEntry>{})),
      (std::vector<FolderEntry>{{"orvex-installer.exe", EntryKind::kFile}, {"setup", EntryKind::kLink}}));

  EXPECT_EQ(files.remove_folder_of_files(update_folder).result, FolderRemoval::kNotAFolder);
  EXPECT_EQ(files.remove_folder_of_files(holder).result, FolderRemoval::kHoldsOtherEntries);
  EXPECT_TRUE(link.made());
  EXPECT_EQ(files.read(holder + "\\orvex-installer.exe", 10), "MZ");
  EXPECT_EQ(files.read(victim + "\\letter.txt", 100), "the user's letter");
  EXPECT_EQ(files.read(victim + "\\photo.txt", 100), "the user's photo");
}

TEST(Win32System, EnvironmentAndFolders) {
  Win32Env env;
  SetEnvironmentVariableW(L"ORVEX_TEST_VALUE", L"caf\u00e9");
  EXPECT_EQ(env.get("ORVEX_TEST_VALUE"), "caf\xC3\xA9");
  SetEnvironmentVariableW(L"ORVEX_TEST_VALUE", nullptr);
  EXPECT_FALSE(env.get("ORVEX_TEST_VALUE").has_value());
  const wchar_t lone_surrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'\0'};
  SetEnvironmentVariableW(L"ORVEX_TEST_VALUE", lone_surrogate);
  EXPECT_FALSE(env.get("ORVEX_TEST_VALUE").has_value());
  SetEnvironmentVariableW(L"ORVEX_TEST_VALUE", nullptr);

  Win32Folders folders(env);
  EXPECT_EQ(folders.executable(), testing::own_executable());
  const std::string exe = *folders.executable();
  EXPECT_EQ(folders.resources(), exe.substr(0, exe.find_last_of('\\')));
  EXPECT_EQ(folders.log_base(), env.get("APPDATA"));
  ASSERT_TRUE(folders.config_base().has_value());
  Win32Files files;
  EXPECT_TRUE(files.create_directories(*folders.config_base()));
  EXPECT_FALSE(folders.temp().empty());
  EXPECT_EQ(folders.temp().back(), '\\');
}

// The update's folder: made anew, never an existing one taken over. (Wine
// keeps no access rules for folders, so the rules themselves are not seen
// here.)
TEST(Win32System, APrivateFolderIsAlwaysANewOne) {
  Win32Env env;
  Win32Folders folders(env);
  Win32Files files;
  const std::string folder = folders.temp() + "orvex-private-test-" + std::to_string(GetCurrentProcessId());
  RemoveDirectoryW(widen(folder).c_str());
  ASSERT_TRUE(files.create_private_directory(folder));
  EXPECT_NE(GetFileAttributesW(widen(folder).c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(files.create_private_directory(folder));
  RemoveDirectoryW(widen(folder).c_str());
}

// A temporary folder whose path is too long cannot be told: the answer is
// nothing, never the machine's shared C:\Windows\Temp, where other users may
// add files beside an installer.
TEST(Win32System, AnUntellableTemporaryFolderIsNoSharedFallback) {
  const std::wstring long_path = L"C:\\" + std::wstring(300, L'a');
  std::vector<std::pair<std::wstring, std::wstring>> saved;
  for (const wchar_t* name : {L"TMP", L"TEMP", L"USERPROFILE"}) {
    wchar_t value[32768] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 32768);
    saved.emplace_back(name, std::wstring(value, length));
    SetEnvironmentVariableW(name, long_path.c_str());
  }
  Win32Env env;
  const std::string temp = Win32Folders(env).temp();
  for (const auto& [name, value] : saved) SetEnvironmentVariableW(name.c_str(), value.c_str());
  EXPECT_EQ(temp, "");
}

TEST(Win32System, ClockIsTheSystemTime) {
  Win32Clock clock;
  SYSTEMTIME system{};
  GetSystemTime(&system);
  FILETIME expected{};
  SystemTimeToFileTime(&system, &expected);
  const auto expected_value = static_cast<FileTime>(
      (static_cast<std::uint64_t>(expected.dwHighDateTime) << 32) | expected.dwLowDateTime);
  EXPECT_LT(std::llabs(clock.now() - expected_value), 5 * kFileTimeUnitsPerSecond);
}

std::atomic<int> earlier_filter_calls{0};

LONG WINAPI earlier_filter(EXCEPTION_POINTERS*) {
  earlier_filter_calls.fetch_add(1);
  return EXCEPTION_EXECUTE_HANDLER;
}

TEST(Win32System, UnhandledExceptionFilterHandsOnToTheOneBeforeIt) {
  const auto original = SetUnhandledExceptionFilter(earlier_filter);
  install_unhandled_exception_filter();
  install_unhandled_exception_filter();  // a second install must not chain ours to itself
  const auto ours = SetUnhandledExceptionFilter(original);
  ASSERT_NE(ours, nullptr);
  ASSERT_NE(ours, earlier_filter);
  EXCEPTION_RECORD record{};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  EXCEPTION_POINTERS pointers{&record, nullptr};
  EXPECT_EQ(ours(&pointers), EXCEPTION_EXECUTE_HANDLER);
  EXPECT_EQ(earlier_filter_calls.load(), 1);
}

class Win32RegistryTest : public ::testing::Test {
 protected:
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, widen(key_).c_str()); }
  std::string key_ = "Software\\OrvexTests\\" + std::to_string(GetCurrentProcessId());
  Win32Registry registry_;
};

TEST_F(Win32RegistryTest, WritesReadsAndRemovesEachKind) {
  RegistryValue text;
  text.text = "\"C:\\Program Files\\Orvex\\orvex.exe\" --autostart \xE2\x80\x99";
  RegistryValue bytes;
  bytes.type = RegistryValue::Type::kBinary;
  bytes.bytes = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  RegistryValue number;
  number.type = RegistryValue::Type::kDword;
  number.dword = 0x80000001u;
  const std::string deep = key_ + "\\Created\\On\\Write";
  for (const auto& value : {text, bytes, number}) {
    ASSERT_EQ(registry_.write(RegistryHive::kCurrentUser, deep, "Value", value), 0);
    EXPECT_EQ(registry_.read(RegistryHive::kCurrentUser, deep, "Value"), value);
    // Key paths are matched without regard to case.
    EXPECT_EQ(registry_.read(RegistryHive::kCurrentUser, key_ + "\\CREATED\\on\\write", "Value"), value);
  }
  EXPECT_EQ(registry_.remove(RegistryHive::kCurrentUser, deep, "Value"), 0);
  EXPECT_FALSE(registry_.read(RegistryHive::kCurrentUser, deep, "Value").has_value());
  EXPECT_EQ(registry_.remove(RegistryHive::kCurrentUser, deep, "Value"), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(registry_.read(RegistryHive::kCurrentUser, key_ + "\\Missing", "Value").has_value());
}

TEST_F(Win32RegistryTest, SignInEntryWritesTheQuotedRunValueAndTheApprovedRecord) {
  // The real Run key of this (test) user: put back what was there.
  const auto before =
      registry_.read(RegistryHive::kCurrentUser, std::string(kRunKey), std::string(kSignInValueName));
  Win32Env env;
  Win32Folders folders(env);
  RegistrySignInEntry entry(registry_, folders);
  ASSERT_TRUE(entry.enable());
  const auto run =
      registry_.read(RegistryHive::kCurrentUser, std::string(kRunKey), std::string(kSignInValueName));
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->text, "\"" + testing::own_executable() + "\" --autostart");
  const auto approved = registry_.read(RegistryHive::kCurrentUser, std::string(kStartupApprovedRunKey),
                                       std::string(kSignInValueName));
  ASSERT_TRUE(approved.has_value());
  EXPECT_EQ(approved->bytes, approved_startup_record());
  EXPECT_EQ(entry.is_enabled(), true);
  ASSERT_TRUE(entry.disable());
  EXPECT_EQ(entry.is_enabled(), false);
  if (before)
    registry_.write(RegistryHive::kCurrentUser, std::string(kRunKey), std::string(kSignInValueName), *before);
}

TEST(Win32Processes, ChildReceivesEveryArgumentExactly) {
  Win32Processes processes;
  const std::vector<std::string> arguments = {"plain",
                                              "",
                                              "with space",
                                              "tab\there",
                                              "quote\"inside",
                                              "trailing\\",
                                              "trail space\\",
                                              "back\\\\\"slash",
                                              "C:\\Program Files\\x",
                                              "caf\xC3\xA9"};
  ProcessSpec request{testing::own_executable(), {"--child-echo"}, ConsoleMode::kNoWindow, true};
  request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
  const auto outcome = processes.run(request, std::chrono::seconds(30));
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exit_code, 7);
  std::string expected;
  for (const auto& argument : arguments) expected += argument + "\r\n";
  // Standard error goes to the same capture, after the flushed output.
  EXPECT_EQ(outcome.output, expected + "err\r\n");
}

TEST(Win32Processes, TimeoutLeavesNoCodeAndStartReportsTheEnd) {
  Win32Processes processes;
  const auto outcome =
      processes.run({testing::own_executable(), {"--child-sleep", "3000"}, ConsoleMode::kNoWindow, false},
                    std::chrono::milliseconds(200));
  EXPECT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.exit_code.has_value());

  auto child =
      processes.start({testing::own_executable(), {"--child-sleep", "300"}, ConsoleMode::kNoWindow, false});
  ASSERT_TRUE(child);
  EXPECT_EQ(child->has_exited(), false);
  EXPECT_TRUE(testing::pump_until([&] { return child->has_exited() == true; }, std::chrono::seconds(10)));

  const auto missing =
      processes.run({"C:\\nowhere\\missing.exe", {}, ConsoleMode::kNoWindow, true}, std::chrono::seconds(1));
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(processes.start({"C:\\nowhere\\missing.exe", {}, ConsoleMode::kNoWindow, false}), nullptr);
}

TEST(Win32Net, TellsAListeningPortFromAClosedOne) {
  Win32Net net;  // starts Winsock for this test too
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(listener, INVALID_SOCKET);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  int size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const auto port = ntohs(address.sin_port);
  EXPECT_TRUE(net.loopback_listening(port, std::chrono::seconds(2)));
  closesocket(listener);
  EXPECT_FALSE(net.loopback_listening(port, std::chrono::seconds(2)));
}

// The owning process of a listening IPv4 port as the system's table gives it.
DWORD table_owner(std::uint16_t port) {
  DWORD size = 0;
  GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
  std::vector<unsigned char> table(size + 4096);
  size = static_cast<DWORD>(table.size());
  if (GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0) != NO_ERROR)
    return 0;
  const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
  for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
    if (ntohs(static_cast<u_short>(rows->table[i].dwLocalPort & 0xFFFF)) == port)
      return rows->table[i].dwOwningPid;
  }
  return 0;
}

// The holder of a port from the system's listener table and the owning
// process's token. Wine's table gives no owning process (every row says 0),
// so there this case cannot run; a process of no known owner is still never
// taken for ours (below).
TEST(Win32Net, APortThisProcessListensOnIsThisUsersAndAClosedOneNobodys) {
  Win32Net net;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(listener, INVALID_SOCKET);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  int size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const auto port = ntohs(address.sin_port);
  if (table_owner(port) == 0) {
    closesocket(listener);
    GTEST_SKIP() << "the listener table names no owning process here (Wine)";
  }
  EXPECT_EQ(net.loopback_port_holder(port), PortHolder::kThisUser);
  closesocket(listener);
  EXPECT_EQ(net.loopback_port_holder(port), PortHolder::kNobody);
}

// ORVEX_FOREIGN_PORT names a loopback port that a program of another user
// of the machine listens on (the Wine stage starts one).
TEST(Win32Net, APortAnotherUsersProgramHoldsIsNeverOurs) {
  wchar_t text[16] = {};
  if (GetEnvironmentVariableW(L"ORVEX_FOREIGN_PORT", text, 16) == 0) GTEST_SKIP() << "no foreign listener";
  const auto port = static_cast<std::uint16_t>(std::wcstoul(text, nullptr, 10));
  Win32Net net;
  EXPECT_TRUE(net.loopback_listening(port, std::chrono::seconds(2)));
  EXPECT_EQ(net.loopback_port_holder(port), PortHolder::kAnotherUser);
}

}  // namespace
}  // namespace orvex::win32
