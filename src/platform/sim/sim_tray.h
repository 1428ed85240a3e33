// A simulated tray icon. Like the desktop trays the shell runs on, a check
// item flips its own mark when it is clicked, before the choice is reported,
// and disabled items (or items inside a disabled submenu) cannot be chosen.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/ports/tray.h"
#include "platform/sim/sim_trace.h"

namespace orvex::sim {

class SimTray final : public Tray {
 public:
  explicit SimTray(SimTrace& trace);

  std::optional<std::string> build(TrayIconOptions options) override;
  void set_checked(const std::string& id, bool checked) override;

  // --- controls of the simulated world ---
  // The next build fails with the error text (no status-notifier host, for
  // example) and leaves no icon.
  void fail_next_build(std::string error);
  bool built() const;
  std::string tooltip() const;
  // The menu as it shows now, check marks included.
  TrayMenu menu() const;
  // The mark of a check item as it shows now; nothing for other ids.
  std::optional<bool> checked(const std::string& id) const;
  // Clicks the item: false (and nothing reported) when there is no icon, no
  // such item, or the item cannot be clicked.
  bool choose(const std::string& id);

 private:
  SimTrace& trace_;
  mutable std::mutex mutex_;
  std::optional<std::string> failing_build_;
  bool built_ = false;
  std::string tooltip_;
  TrayMenu menu_;
  std::function<void(const std::string&)> on_menu_event_;
};

}  // namespace orvex::sim
