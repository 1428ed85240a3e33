#include "platform/win32/webview2/renderer_watch.h"

#include <algorithm>

namespace orvex::win32 {

RendererWatch::Action RendererWatch::unresponsive() {
  const auto now = std::chrono::steady_clock::now();
  if (last_report_ && now - *last_report_ > kHangEnds) {
    reports_ = 0;
    needed_ = kUnresponsiveReports;
  }
  last_report_ = now;
  if (++reports_ < needed_) return {std::chrono::milliseconds(-1)};
  reports_ = 0;
  needed_ = std::min(needed_ * 2, 64);
  return {std::chrono::milliseconds(0)};
}

RendererWatch::Action RendererWatch::exited() {
  const auto now = std::chrono::steady_clock::now();
  while (!exits_.empty() && now - exits_.front() > kExitWindow) exits_.pop_front();
  exits_.push_back(now);
  const int exits = static_cast<int>(exits_.size());
  if (exits <= kQuickReloads) return {std::chrono::milliseconds(0)};
  std::chrono::milliseconds pause = kFirstPause;
  for (int more = exits - kQuickReloads - 1; more > 0 && pause < kLongestPause; --more) pause *= 2;
  return {std::min<std::chrono::milliseconds>(pause, kLongestPause)};
}

}  // namespace orvex::win32
