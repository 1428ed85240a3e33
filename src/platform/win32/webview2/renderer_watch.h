// When a page's renderer is to be reloaded. The runtime reports an
// unresponsive renderer again every few seconds for as long as it stays so
// (a busy machine is enough: a game in front), so one report is no reason
// to throw the page's state away; only reports that keep coming are, and
// each reload in one hang asks for twice as many before the next. A
// renderer that exited is reloaded at once twice in a while; after that
// with pauses that double (a page that crashes its renderer on load would
// otherwise reload in a tight loop).
#pragma once

#include <chrono>
#include <deque>
#include <optional>

namespace orvex::win32 {

class RendererWatch {
 public:
  // Reports in a row before the first reload of a hang.
  static constexpr int kUnresponsiveReports = 4;
  // A pause this long between reports ends the hang.
  static constexpr std::chrono::seconds kHangEnds{60};
  // Exits reloaded at once within kExitWindow, then the first pause.
  static constexpr int kQuickReloads = 2;
  static constexpr std::chrono::minutes kExitWindow{5};
  static constexpr std::chrono::seconds kFirstPause{5};
  static constexpr std::chrono::minutes kLongestPause{5};

  // Negative: nothing to do now; otherwise reload after this long.
  struct Action {
    std::chrono::milliseconds reload_after;
  };

  Action unresponsive();
  Action exited();

 private:
  std::optional<std::chrono::steady_clock::time_point> last_report_;
  int reports_ = 0;
  int needed_ = kUnresponsiveReports;
  std::deque<std::chrono::steady_clock::time_point> exits_;
};

}  // namespace orvex::win32
