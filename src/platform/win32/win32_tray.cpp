#include "platform/win32/win32_tray.h"

#include <shellapi.h>

#include <cwchar>

#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

constexpr UINT kTrayCallback = WM_APP + 3;
constexpr UINT kIconId = 1;
constexpr wchar_t kTrayClass[] = L"OrvexTray";

bool set_check(TrayMenu& menu, const std::string& id, bool checked) {
  for (auto& item : menu) {
    if (item.kind == TrayMenuItem::Kind::kCheck && item.id == id) {
      item.checked = checked;
      return true;
    }
    if (item.kind == TrayMenuItem::Kind::kSubmenu && set_check(item.children, id, checked)) return true;
  }
  return false;
}

bool append_items(HMENU menu, const TrayMenu& items, std::map<UINT, std::string>& commands) {
  for (const auto& item : items) {
    const std::wstring label = widen(item.label);
    const UINT enabled = item.enabled ? MF_ENABLED : MF_GRAYED;
    switch (item.kind) {
      case TrayMenuItem::Kind::kSeparator:
        if (!AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)) return false;
        break;
      case TrayMenuItem::Kind::kSubmenu: {
        HMENU submenu = CreatePopupMenu();
        if (submenu == nullptr || !append_items(submenu, item.children, commands) ||
            !AppendMenuW(menu, MF_POPUP | enabled, reinterpret_cast<UINT_PTR>(submenu), label.c_str())) {
          if (submenu != nullptr) DestroyMenu(submenu);
          return false;
        }
        break;
      }
      case TrayMenuItem::Kind::kPlain:
      case TrayMenuItem::Kind::kCheck: {
        const auto command = static_cast<UINT>(commands.size() + 1);
        commands[command] = item.id;
        UINT flags = MF_STRING | enabled;
        if (item.kind == TrayMenuItem::Kind::kCheck) flags |= item.checked ? MF_CHECKED : MF_UNCHECKED;
        if (!AppendMenuW(menu, flags, command, label.c_str())) return false;
        break;
      }
    }
  }
  return true;
}

}  // namespace

HMENU Win32Tray::build_menu(const TrayMenu& menu, std::map<UINT, std::string>& commands) {
  HMENU popup = CreatePopupMenu();
  if (popup == nullptr) return nullptr;
  if (!append_items(popup, menu, commands)) {
    DestroyMenu(popup);
    return nullptr;
  }
  return popup;
}

Win32Tray::~Win32Tray() {
  remove();
  if (window_ != nullptr) DestroyWindow(window_);
}

void Win32Tray::remove() {
  if (!added_.exchange(false)) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  Shell_NotifyIconW(NIM_DELETE, &data);
}

bool Win32Tray::add_icon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayCallback;
  data.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512));
  const std::wstring tip = widen(options_.tooltip);
  std::wcsncpy(data.szTip, tip.c_str(), sizeof data.szTip / sizeof data.szTip[0] - 1);
  const bool added = Shell_NotifyIconW(NIM_ADD, &data) != 0;
  added_.store(added);
  return added;
}

std::optional<std::string> Win32Tray::build(TrayIconOptions options) {
  options_ = std::move(options);
  // The menu is checked once here so that a model the system refuses fails
  // the build rather than the first click.
  std::map<UINT, std::string> commands;
  HMENU menu = build_menu(options_.menu, commands);
  if (menu == nullptr) return "the tray menu cannot be built (error " + std::to_string(GetLastError()) + ")";
  DestroyMenu(menu);

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kTrayClass;
  RegisterClassExW(&window_class);
  window_ = CreateWindowExW(0, kTrayClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (window_ == nullptr)
    return "the tray window cannot be created (error " + std::to_string(GetLastError()) + ")";
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  if (!add_icon()) {
    DestroyWindow(window_);
    window_ = nullptr;
    return "the tray icon cannot be added";
  }
  return std::nullopt;
}

void Win32Tray::set_checked(const std::string& id, bool checked) {
  set_check(options_.menu, id, checked);
}

void Win32Tray::open_menu() {
  std::map<UINT, std::string> commands;
  HMENU menu = build_menu(options_.menu, commands);
  if (menu == nullptr) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  // Without this the menu stays open when the user clicks elsewhere.
  SetForegroundWindow(window_);
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                       cursor.x, cursor.y, 0, window_, nullptr));
  DestroyMenu(menu);
  PostMessageW(window_, WM_NULL, 0, 0);
  const auto found = commands.find(chosen);
  if (found != commands.end() && options_.on_menu_event) options_.on_menu_event(found->second);
}

LRESULT CALLBACK Win32Tray::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<Win32Tray*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    if (message == kTrayCallback) {
      const auto event = static_cast<UINT>(LOWORD(lparam));
      if (event == WM_LBUTTONUP || event == WM_RBUTTONUP) self->open_menu();
      return 0;
    }
    // Explorer restarted: the icon has to be added again.
    if (message == self->taskbar_created_ && self->taskbar_created_ != 0) {
      self->add_icon();
      return 0;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace orvex::win32
