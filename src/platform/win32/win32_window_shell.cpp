#include "platform/win32/win32_window_shell.h"

#include <cstdio>
#include <cstdlib>

#include "platform/win32/win32_screens.h"
#include "platform/win32/win32_window.h"

namespace orvex::win32 {
namespace {

constexpr UINT kRunTasks = WM_APP + 1;
constexpr wchar_t kDispatcherClass[] = L"OrvexUiDispatcher";

}  // namespace

Win32WindowShell::Win32WindowShell(WebViewFactory& webviews)
    : webviews_(webviews), ui_thread_(GetCurrentThreadId()) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = dispatch_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kDispatcherClass;
  RegisterClassExW(&window_class);
  // A message-only window: posting to it works whatever the loop is doing
  // with the windows (menus, moves), unlike thread messages.
  dispatcher_ = CreateWindowExW(0, kDispatcherClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(dispatcher_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32WindowShell::~Win32WindowShell() {
  std::map<std::string, std::shared_ptr<Win32Window>> windows;
  {
    std::lock_guard lock(mutex_);
    windows.swap(windows_);
  }
  windows.clear();
  if (dispatcher_ != nullptr) DestroyWindow(dispatcher_);
}

LRESULT CALLBACK Win32WindowShell::dispatch_procedure(HWND window, UINT message, WPARAM wparam,
                                                      LPARAM lparam) {
  if (message == kRunTasks) {
    auto* self = reinterpret_cast<Win32WindowShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) self->run_posted_tasks();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Win32WindowShell::run_posted_tasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void Win32WindowShell::post_to_ui(std::function<void()> task) {
  try_post_to_ui(std::move(task));
}

bool Win32WindowShell::try_post_to_ui(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  if (PostMessageW(dispatcher_, kRunTasks, 0, 0)) return true;
  // Only the task just queued is taken back: the earlier ones still run
  // with the next message that gets through.
  std::lock_guard lock(mutex_);
  tasks_.pop_back();
  return false;
}

bool Win32WindowShell::on_ui_thread() const {
  return GetCurrentThreadId() == ui_thread_;
}

BuiltinOrigin Win32WindowShell::builtin_origin() const {
  return webviews_.builtin_origin();
}

WindowCreateResult Win32WindowShell::create_window(const WindowOptions& options) {
  // The options are copied: a call that runs out of time leaves the task to
  // run later.
  return call_on_ui(
      [this, options]() -> WindowCreateResult {
        {
          std::lock_guard lock(mutex_);
          if (windows_.count(options.label) != 0) {
            return {nullptr, "a window with the label `" + options.label + "` already exists"};
          }
        }
        std::string first_url;
        if (const auto* url = std::get_if<std::string>(&options.content)) {
          first_url = *url;
        } else {
          const auto origin = builtin_origin();
          first_url = origin.scheme + "://" + origin.host + std::get<BuiltinPage>(options.content).path;
        }
        auto window = std::make_shared<Win32Window>(*this, options);
        {
          std::lock_guard lock(mutex_);
          windows_[options.label] = window;
        }
        if (auto error = window->build(webviews_, first_url)) {
          forget(options.label);
          return {nullptr, *error};
        }
        return {window, {}};
      },
      WindowCreateResult{nullptr, "the user-interface thread did not answer"});
}

std::shared_ptr<Window> Win32WindowShell::find_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

void Win32WindowShell::forget(const std::string& label) {
  std::shared_ptr<Win32Window> gone;
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) return;
    gone = std::move(found->second);
    windows_.erase(found);
  }
  // Called from inside the window's own messages: it is destroyed later.
  post_to_ui([gone = std::move(gone)] {});
}

void Win32WindowShell::window_destroyed(const std::string& label) {
  forget(label);
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    last = windows_.empty();
  }
  // The process ends with its last window, as on every desktop shell;
  // otherwise it would linger with its tray icon and no window to show.
  if (last) PostQuitMessage(0);
}

double Win32WindowShell::scale_of(HMONITOR monitor) const {
  return monitor_scale_ ? monitor_scale_(monitor) : monitor_scale(monitor);
}

void Win32WindowShell::run_shutdown_steps() {
  std::call_once(shutdown_once_, [this] {
    if (shutdown_steps_) shutdown_steps_();
  });
}

void Win32WindowShell::end_process(int code) {
  run_shutdown_steps();
  if (process_end_) {
    process_end_(code);
    return;
  }
  std::fflush(nullptr);
  // The application's threads still hold references into it: no destructor
  // may run.
  std::_Exit(code);
}

void Win32WindowShell::set_page_load_handler(
    std::function<void(const std::string&, const std::string&, PageLoadEvent)> handler) {
  std::lock_guard lock(mutex_);
  page_load_handler_ = std::move(handler);
}

void Win32WindowShell::report_page_load(const std::string& label, const std::string& url,
                                        PageLoadEvent event) {
  std::function<void(const std::string&, const std::string&, PageLoadEvent)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = page_load_handler_;
  }
  if (handler) handler(label, url, event);
}

bool Win32WindowShell::start_replacement() {
  if (before_restart_) before_restart_();
  // The new process would otherwise meet this one's browser process on the
  // same user-data folder (and fail, with other browser options).
  webviews_.release_browser();
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0) return false;
    if (length < program.size()) {
      program.resize(length);
      break;
    }
    program.resize(program.size() * 2);
  }
  // The command line exactly as this process got it: the same arguments.
  std::wstring command_line = GetCommandLineW();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

void Win32WindowShell::restart() {
  if (on_ui_thread()) {
    // The loop must not end normally: that would write a second "exited"
    // line, possibly after the new process's first one.
    run_shutdown_steps();
    end_process(start_replacement() ? 0 : 1);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    restart_requested_ = true;
  }
  exit(kRestartExitCode);
}

bool Win32WindowShell::restart_requested() const {
  std::lock_guard lock(mutex_);
  return restart_requested_;
}

void Win32WindowShell::exit(int code) {
  if (on_ui_thread()) {
    PostQuitMessage(code);
    return;
  }
  if (try_post_to_ui([code] { PostQuitMessage(code); })) return;
  // Nothing reaches the loop (its thread is gone or its queue full): end
  // here, the way the loop's end would.
  if (code == kRestartExitCode && restart_requested()) {
    run_shutdown_steps();
    end_process(start_replacement() ? 0 : 1);
    return;
  }
  end_process(code);
}

int Win32EventLoop::run(std::function<void()> ready, std::function<void()> on_exit) {
  shell_.post_to_ui(std::move(ready));
  MSG message{};
  int code = 0;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      code = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) {
      code = 1;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (on_exit) on_exit();
  shell_.run_shutdown_steps();
  return code;
}

}  // namespace orvex::win32
