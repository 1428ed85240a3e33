// orvex-wine-probe: what the end-to-end runs under Wine read back from a
// running orvex.exe, and the stand-in web view's test channel.
//   windows                  one line per shell window: label, visibility,
//                            rectangle, style and extended style
//   monitors                 one line per monitor: name and rectangle
//   dialogs                  one line per visible dialog (a message box):
//                            its title and its texts
//   dismiss <title>          presses OK (or closes) the dialogs so titled
//   navigate <label> <url>   makes that window's page navigate to the URL
//   close <label>            closes that window as its close button does
//   trust-root <pem file>    adds a certificate authority to the user's
//                            trusted roots (the loopback HTTPS tests' own)
//   end-shell                ends the running shell's process, found by
//                            its single-instance window, as Task Manager would
//   close-shell              closes the running shell's visible windows as
//                            their close buttons do (with any web view)
//   display-changes <s>      for that many seconds, one line per display-change
//                            notice the shell's own listener hears, with the
//                            milliseconds since the probe started ("ready"
//                            first, once it listens)
//   shortcut <link file>     what a shortcut starts and its taskbar name
//                            (System.AppUserModel.ID): "target <path>", then
//                            "app-id <name>", "app-id none", or "app-id
//                            unreadable HRESULT 0x..." where the system's
//                            link object cannot say (Wine's)
#include <windows.h>

#include <objbase.h>
#include <propidl.h>
#include <propsys.h>
#include <shobjidl.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "core/identity/identity.h"
#include "platform/win32/standin_webview.h"
#include "platform/win32/win32_display_changes.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window.h"

namespace {

using orvex::win32::narrow;
using orvex::win32::widen;

BOOL CALLBACK print_window(HWND window, LPARAM) {
  wchar_t class_name[64] = {};
  GetClassNameW(window, class_name, 64);
  if (std::wstring(class_name) != orvex::win32::kWindowClass) return TRUE;
  RECT rect{};
  GetWindowRect(window, &rect);
  // The label is the stand-in child's title.
  HWND child = FindWindowExW(window, nullptr, orvex::win32::kStandInClass, nullptr);
  wchar_t label[128] = {};
  if (child != nullptr) GetWindowTextW(child, label, 128);
  std::printf("window %s visible=%d rect=%ld,%ld,%ld,%ld style=0x%08lX exstyle=0x%08lX\n",
              narrow(label).c_str(), IsWindowVisible(window) ? 1 : 0, rect.left, rect.top, rect.right,
              rect.bottom, static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE)),
              static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
  return TRUE;
}

BOOL CALLBACK print_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(monitor, &info);
  std::printf("monitor %s rect=%ld,%ld,%ld,%ld\n", narrow(info.szDevice).c_str(), info.rcMonitor.left,
              info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom);
  return TRUE;
}

bool is_dialog(HWND window) {
  wchar_t class_name[16] = {};
  GetClassNameW(window, class_name, 16);
  return std::wstring(class_name) == L"#32770" && IsWindowVisible(window);
}

std::wstring text_of(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

BOOL CALLBACK collect_static_text(HWND child, LPARAM texts) {
  wchar_t class_name[16] = {};
  GetClassNameW(child, class_name, 16);
  if (std::wstring(class_name) == L"Static") {
    auto& all = *reinterpret_cast<std::wstring*>(texts);
    const std::wstring text = text_of(child);
    if (!text.empty()) all += (all.empty() ? L"" : L" | ") + text;
  }
  return TRUE;
}

BOOL CALLBACK print_dialog(HWND window, LPARAM) {
  if (!is_dialog(window)) return TRUE;
  std::wstring texts;
  EnumChildWindows(window, collect_static_text, reinterpret_cast<LPARAM>(&texts));
  // One line each: the texts' own line breaks become spaces.
  for (auto& unit : texts) {
    if (unit == L'\r' || unit == L'\n') unit = L' ';
  }
  std::printf("dialog %s: %s\n", narrow(text_of(window)).c_str(), narrow(texts).c_str());
  return TRUE;
}

BOOL CALLBACK dismiss_dialog(HWND window, LPARAM title) {
  if (is_dialog(window) && text_of(window) == reinterpret_cast<const wchar_t*>(title)) {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

// The stand-in web view of the shell window with that label, and the window.
HWND find_webview(const std::wstring& label, HWND* top_level = nullptr) {
  HWND top = nullptr;
  while ((top = FindWindowExW(nullptr, top, orvex::win32::kWindowClass, nullptr)) != nullptr) {
    HWND webview = FindWindowExW(top, nullptr, orvex::win32::kStandInClass, label.c_str());
    if (webview != nullptr) {
      if (top_level != nullptr) *top_level = top;
      return webview;
    }
  }
  std::fprintf(stderr, "no window labelled %s\n", narrow(label).c_str());
  return nullptr;
}

int close_window(const std::wstring& label) {
  HWND top = nullptr;
  if (find_webview(label, &top) == nullptr) return 1;
  return PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
}

int navigate(const std::wstring& label, const std::string& url) {
  HWND webview = find_webview(label);
  if (webview == nullptr) return 1;
  const std::string command = "navigate " + url;
  COPYDATASTRUCT copy{};
  copy.dwData = orvex::win32::kStandInCommand;
  copy.cbData = static_cast<DWORD>(command.size());
  copy.lpData = const_cast<char*>(command.data());
  const LRESULT taken = SendMessageW(webview, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
  return taken == TRUE ? 0 : 1;
}

}  // namespace

int trust_root(const wchar_t* pem_file) {
  std::ifstream in(pem_file, std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DWORD size = 0;
  if (pem.empty() || !CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()),
                                           CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    std::fprintf(stderr, "not a PEM certificate\n");
    return 1;
  }
  std::string der(size, '\0');
  CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                       reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
  // The user's store: Wine 8 brings the machine's roots in line with the
  // host's certificates now and then, removing any other.
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
  if (store == nullptr) {
    std::fprintf(stderr, "the ROOT store did not open: %lu\n", GetLastError());
    return 1;
  }
  const BOOL added =
      CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                       size, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  if (!added) std::fprintf(stderr, "the certificate was not added: %lu\n", GetLastError());
  CertCloseStore(store, 0);
  return added ? 0 : 1;
}

// The running shell's process, found by its single-instance window; 0 when
// none runs.
DWORD shell_process() {
  const std::wstring receiver_class = widen(std::string(orvex::identity::kIdentifier) + "-sic");
  const HWND receiver = FindWindowW(receiver_class.c_str(), nullptr);
  DWORD process_id = 0;
  if (receiver == nullptr || GetWindowThreadProcessId(receiver, &process_id) == 0) {
    std::fprintf(stderr, "no shell runs\n");
    return 0;
  }
  return process_id;
}

BOOL CALLBACK close_shell_window(HWND window, LPARAM state) {
  auto& [process_id, closed] = *reinterpret_cast<std::pair<DWORD, int>*>(state);
  wchar_t class_name[64] = {};
  GetClassNameW(window, class_name, 64);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == process_id && IsWindowVisible(window) &&
      std::wstring(class_name) == orvex::win32::kWindowClass &&
      PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0)) {
    ++closed;
  }
  return TRUE;
}

int close_shell() {
  std::pair<DWORD, int> state{shell_process(), 0};
  if (state.first == 0) return 1;
  EnumWindows(close_shell_window, reinterpret_cast<LPARAM>(&state));
  if (state.second == 0) std::fprintf(stderr, "the shell shows no window\n");
  return state.second > 0 ? 0 : 1;
}

int end_shell() {
  const DWORD process_id = shell_process();
  if (process_id == 0) return 1;
  const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process_id);
  if (process == nullptr) {
    std::fprintf(stderr, "the shell's process did not open: %lu\n", GetLastError());
    return 1;
  }
  const bool ended = TerminateProcess(process, 1) && WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended ? 0 : 1;
}

int display_changes(int seconds) {
  orvex::win32::Win32DisplayChanges changes;
  const ULONGLONG started = GetTickCount64();
  if (!changes.watch([started] {
        std::printf("notice %llu\n", GetTickCount64() - started);
        std::fflush(stdout);
      })) {
    std::printf("no notices on this system\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const ULONGLONG end = started + static_cast<ULONGLONG>(seconds) * 1000;
  while (GetTickCount64() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - GetTickCount64()), QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return 0;
}

// The documented key of System.AppUserModel.ID.
constexpr PROPERTYKEY kAppUserModelIdKey{
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

int print_shortcut(const wchar_t* link_file) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  IShellLinkW* link = nullptr;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&link));
  if (FAILED(result)) {
    std::fprintf(stderr, "no shell link object: %s\n", hresult_text(result).c_str());
    return 1;
  }
  int code = 1;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    result = file->Load(link_file, STGM_READ);
    file->Release();
  }
  wchar_t target[MAX_PATH] = {};
  if (file == nullptr || FAILED(result) || FAILED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH))) {
    std::fprintf(stderr, "the shortcut could not be read: %s\n", hresult_text(result).c_str());
  } else {
    code = 0;
    std::printf("target %s\n", narrow(target).c_str());
    IPropertyStore* store = nullptr;
    result = link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store));
    PROPVARIANT value;
    PropVariantInit(&value);
    if (SUCCEEDED(result)) result = store->GetValue(kAppUserModelIdKey, &value);
    if (FAILED(result)) {
      std::printf("app-id unreadable HRESULT %s\n", hresult_text(result).c_str());
    } else if (value.vt == VT_LPWSTR && value.pwszVal != nullptr) {
      std::printf("app-id %s\n", narrow(value.pwszVal).c_str());
    } else if (value.vt == VT_EMPTY) {
      std::printf("app-id none\n");
    } else {
      std::printf("app-id of type %u\n", static_cast<unsigned>(value.vt));
    }
    PropVariantClear(&value);
    if (store != nullptr) store->Release();
  }
  link->Release();
  CoUninitialize();
  return code;
}

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"windows") {
    EnumWindows(print_window, 0);
    return 0;
  }
  if (command == L"monitors") {
    EnumDisplayMonitors(nullptr, nullptr, print_monitor, 0);
    return 0;
  }
  if (command == L"trust-root" && argc == 3) return trust_root(argv[2]);
  if (command == L"navigate" && argc == 4) return navigate(argv[2], narrow(argv[3]));
  if (command == L"dialogs") {
    EnumWindows(print_dialog, 0);
    return 0;
  }
  if (command == L"dismiss" && argc == 3) {
    EnumWindows(dismiss_dialog, reinterpret_cast<LPARAM>(argv[2]));
    return 0;
  }
  if (command == L"close" && argc == 3) return close_window(argv[2]);
  if (command == L"end-shell") return end_shell();
  if (command == L"close-shell") return close_shell();
  if (command == L"display-changes" && argc == 3) return display_changes(_wtoi(argv[2]));
  if (command == L"shortcut" && argc == 3) return print_shortcut(argv[2]);
  std::fprintf(
      stderr,
      "usage: orvex-wine-probe windows | monitors | dialogs | dismiss <title> | navigate <label> "
      "<url> | close <label> | trust-root <pem file> | end-shell | close-shell | display-changes <s> | "
      "shortcut <link file>\n");
  return 2;
}
