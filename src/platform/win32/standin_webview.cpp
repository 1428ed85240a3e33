#include "platform/win32/standin_webview.h"

#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

constexpr UINT kReportLoads = WM_APP + 1;

}  // namespace

// The record file is shared by every window and by threads that evaluate
// scripts; each line is appended in one write.
class StandInRecord {
 public:
  explicit StandInRecord(std::optional<std::string> file) : file_(std::move(file)) {}
  bool open() const { return file_.has_value(); }
  void line(const std::string& label, const std::string& text) {
    if (!file_) return;
    std::string flat = text;
    for (auto& c : flat) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    std::lock_guard lock(mutex_);
    files_.append(*file_, label + " " + flat + "\n");
  }

 private:
  std::optional<std::string> file_;
  std::mutex mutex_;
  Win32Files files_;
};

namespace {

class StandInWebView final : public WebView {
 public:
  StandInWebView(const WebViewSettings& settings, WebViewEvents events, std::shared_ptr<StandInRecord> record)
      : settings_(settings), events_(std::move(events)), record_(std::move(record)) {}
  ~StandInWebView() override {
    if (window_ != nullptr) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    if (brush_ != nullptr) DeleteObject(brush_);
  }
  StandInWebView(const StandInWebView&) = delete;
  StandInWebView& operator=(const StandInWebView&) = delete;

  bool build(HWND parent, std::string& error) {
    static const ATOM kClass = [] {
      WNDCLASSEXW window_class{};
      window_class.cbSize = sizeof window_class;
      window_class.lpfnWndProc = window_procedure;
      window_class.hInstance = GetModuleHandleW(nullptr);
      window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      window_class.lpszClassName = kStandInClass;
      return RegisterClassExW(&window_class);
    }();
    if (kClass == 0) {
      error = "the web view's window class cannot be registered";
      return false;
    }
    const auto& colour = settings_.background;
    brush_ = CreateSolidBrush(RGB(colour.r, colour.g, colour.b));
    RECT client{};
    GetClientRect(parent, &client);
    window_ =
        CreateWindowExW(0, kStandInClass, widen(settings_.label).c_str(), WS_CHILD | WS_VISIBLE, 0, 0,
                        client.right, client.bottom, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) {
      error = "the web view's window cannot be created";
      return false;
    }
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    record_->line(settings_.label, "created");
    return true;
  }

  void navigate(const std::string& url) override { navigate_top(request_for(url, false, false)); }

  void evaluate_script(const std::string& script) override {
    {
      // Before the first document commits there is nothing to run it in;
      // the runtime's empty initial document would lose it.
      std::lock_guard lock(mutex_);
      if (!committed_once_) {
        early_scripts_.push_back(script);
        return;
      }
    }
    record_->line(settings_.label, "script " + script);
  }

  void parent_moved() override {}

  void fit(const RECT& client) override {
    SetWindowPos(window_, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void focus() override { SetFocus(window_); }

 private:
  struct Load {
    std::string url;
    bool failed = false;
  };

  // Who asks: the committed top document, and whether the top document
  // itself or only the engine saw the user's input.
  NavigationRequest request_for(const std::string& url, bool user_initiated, bool top_gesture) {
    NavigationRequest request;
    request.url = url;
    request.user_initiated = user_initiated;
    request.top_document_gesture = top_gesture;
    std::lock_guard lock(mutex_);
    request.top_document_url = top_document_;
    return request;
  }

  void navigate_top(const NavigationRequest& request) {
    const std::string& url = request.url;
    NavigationDecision decision = NavigationDecision::kAllow;
    if (events_.on_navigation) decision = events_.on_navigation(request);
    record_->line(settings_.label,
                  "navigate " + url + (decision == NavigationDecision::kAllow ? " allowed" : " refused"));
    if (decision != NavigationDecision::kAllow) return;
    // A real page reports its load later, from the message loop, never from
    // inside the call that started it. Nothing answers at an unreachable
    // address: no page commits, the old one stays.
    {
      std::lock_guard lock(mutex_);
      bool failed = false;
      for (const auto& prefix : unreachable_) failed = failed || url.rfind(prefix, 0) == 0;
      loads_.push_back(Load{url, failed});
    }
    PostMessageW(window_, kReportLoads, 0, 0);
  }

  void report_loads() {
    for (;;) {
      Load load;
      {
        std::lock_guard lock(mutex_);
        if (loads_.empty()) return;
        load = std::move(loads_.front());
        loads_.pop_front();
      }
      const std::string& url = load.url;
      if (load.failed) {
        record_->line(settings_.label, "failed " + url);
        if (events_.on_page_load) events_.on_page_load(url, PageLoadEvent::kFailed);
        continue;
      }
      {
        std::lock_guard lock(mutex_);
        top_document_ = url;
      }
      if (events_.on_page_load) events_.on_page_load(url, PageLoadEvent::kStarted);
      // The initialization script runs at the start of the new document,
      // then what was evaluated before the first document existed.
      if (settings_.init_script) record_->line(settings_.label, "init-script " + url);
      std::vector<std::string> early;
      {
        std::lock_guard lock(mutex_);
        committed_once_ = true;
        early.swap(early_scripts_);
      }
      for (const auto& script : early) record_->line(settings_.label, "script " + script);
      record_->line(settings_.label, "loaded " + url);
      if (events_.on_page_load) events_.on_page_load(url, PageLoadEvent::kFinished);
    }
  }

  // The test channel (see the header).
  void command(std::string_view text) {
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return;
    const std::string_view verb = text.substr(0, space);
    const std::string url(text.substr(space + 1));
    if (verb == "navigate") {
      navigate(url);
    } else if (verb == "tap-navigate") {
      navigate_top(request_for(url, true, true));
    } else if (verb == "frame-navigate-top") {
      navigate_top(request_for(url, false, false));
    } else if (verb == "frame-tap-navigate-top") {
      // The frame's tap lets it navigate the top; the top saw no input.
      navigate_top(request_for(url, true, false));
    } else if (verb == "frame-tap-blob-top") {
      navigate_top(request_for("blob:http://localhost:3031/" + std::to_string(++blobs_), true, false));
    } else if (verb == "unreachable") {
      std::lock_guard lock(mutex_);
      unreachable_.push_back(url);
    } else if (verb == "frame-navigate") {
      // A frame's own navigation never reaches the decision; a command URL
      // or hand-off there fails inside the frame.
      record_->line(settings_.label, "frame-navigate " + url + " refused");
    } else if (verb == "open" || verb == "frame-open" || verb == "frame-open-gesture") {
      // Without a gesture the runtime blocks the pop-up; a frame's request
      // is not the top document's. No window opens either way.
      record_->line(settings_.label, std::string(verb) + " " + url + " dropped");
    } else if (verb == "open-gesture") {
      NavigationRequest request = request_for(url, true, true);
      request.new_window = true;
      if (events_.on_navigation) events_.on_navigation(request);
      record_->line(settings_.label, "open-gesture " + url + " decided");
    }
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<StandInWebView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
      switch (message) {
        case kReportLoads:
          self->report_loads();
          return 0;
        case WM_COPYDATA: {
          const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
          if (!self->record_->open() || data == nullptr || data->dwData != kStandInCommand) return FALSE;
          self->command(std::string_view(static_cast<const char*>(data->lpData), data->cbData));
          return TRUE;
        }
        case WM_ERASEBKGND: {
          RECT client{};
          GetClientRect(window, &client);
          FillRect(reinterpret_cast<HDC>(wparam), &client, self->brush_);
          return 1;
        }
        case WM_SETFOCUS:
          if (self->events_.on_focus_changed) self->events_.on_focus_changed(true);
          return 0;
        case WM_KILLFOCUS:
          if (self->events_.on_focus_changed) self->events_.on_focus_changed(false);
          return 0;
        default:
          break;
      }
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  WebViewSettings settings_;
  WebViewEvents events_;
  std::shared_ptr<StandInRecord> record_;
  HWND window_ = nullptr;
  HBRUSH brush_ = nullptr;
  std::mutex mutex_;
  std::deque<Load> loads_;
  std::string top_document_;
  std::vector<std::string> unreachable_;
  int blobs_ = 0;
  bool committed_once_ = false;
  std::vector<std::string> early_scripts_;
};

}  // namespace

StandInWebViewFactory::StandInWebViewFactory(std::optional<std::string> record_file)
    : record_(std::make_shared<StandInRecord>(std::move(record_file))) {}

std::unique_ptr<WebView> StandInWebViewFactory::create(HWND parent, const WebViewSettings& settings,
                                                       WebViewEvents events, std::string& error) {
  auto view = std::make_unique<StandInWebView>(settings, std::move(events), record_);
  if (!view->build(parent, error)) return nullptr;
  return view;
}

BuiltinOrigin StandInWebViewFactory::builtin_origin() const {
  return {"https", "orvex.localhost"};
}

}  // namespace orvex::win32
