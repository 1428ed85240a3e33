// The screens as they were when first asked. Set-up asks several times before
// the kiosk exists (the render GPU, the page's display list, the size rule),
// and so does each pass of the display watchdog (its own checks, then the
// placement and the display notice it may run); on a desktop each question is
// a series of round trips to the display server. One answer per question also
// gives every step the same layout, even when it changes meanwhile.
//
// Not thread-safe: one thread asks, or the askers take turns.
#pragma once

#include <optional>
#include <utility>

#include "core/ports/screens.h"

namespace orvex {

class ScreensSnapshot final : public Screens {
 public:
  explicit ScreensSnapshot(Screens& live) : live_(live) {}

  // The list and the primary screen are read together: every asker here
  // wants both, and a desktop gives both from one reading.
  std::optional<ScreenList> list() override {
    read_layout();
    return *list_;
  }
  std::optional<ScreenInfo> primary() override {
    read_layout();
    return *primary_;
  }
  Layout layout() override {
    read_layout();
    return Layout{*list_, *primary_};
  }
  std::optional<AdapterList> adapters() override {
    if (!adapters_) adapters_ = live_.adapters();
    return *adapters_;
  }

  // Forgets the answers: each question reaches the system again once.
  void renew() {
    list_.reset();
    primary_.reset();
    adapters_.reset();
  }

 private:
  void read_layout() {
    if (list_ && primary_) return;
    Layout layout = live_.layout();
    list_ = std::move(layout.list);
    primary_ = std::move(layout.primary);
  }

  Screens& live_;
  std::optional<std::optional<ScreenList>> list_;
  std::optional<std::optional<ScreenInfo>> primary_;
  std::optional<std::optional<AdapterList>> adapters_;
};

}  // namespace orvex
