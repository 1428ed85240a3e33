// Text, files, folders, environment, registry, processes and the loopback
// check against the real system calls.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which it needs.
#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/autostart/registry_sign_in_entry.h"
#include "platform/win32/win32_net.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"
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
