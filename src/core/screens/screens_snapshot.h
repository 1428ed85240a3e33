// The screens as they were when first asked. Set-up asks several times before
// the kiosk exists (the render GPU, the page's display list, the size rule),
// and on a desktop each question is a series of round trips to the display
// server; one answer per question also gives every step the same layout.
#pragma once

#include <optional>

#include "core/ports/screens.h"

namespace orvex {

class ScreensSnapshot final : public Screens {
 public:
  explicit ScreensSnapshot(Screens& live) : live_(live) {}

  std::optional<ScreenList> list() override {
    if (!list_) list_ = live_.list();
    return *list_;
  }
  std::optional<ScreenInfo> primary() override {
    if (!primary_) primary_ = live_.primary();
    return *primary_;
  }
  std::optional<AdapterList> adapters() override {
    if (!adapters_) adapters_ = live_.adapters();
    return *adapters_;
  }

 private:
  Screens& live_;
  std::optional<std::optional<ScreenList>> list_;
  std::optional<std::optional<ScreenInfo>> primary_;
  std::optional<std::optional<AdapterList>> adapters_;
};

}  // namespace orvex
