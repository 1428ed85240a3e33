/*
 * Holds a screen list and an adapter list, each optional so that an empty one stands for a
 * platform read that failed, and lets tests edit them with plug, unplug, rename and rescale under
 * one mutex. list() and adapters() return copies, and adapters() counts its reads. primary() picks
 * the first screen in enumeration order whose rectangle contains the origin, and screen_for_rect()
 * picks by overlap area, falling back to distance when nothing overlaps.
 */
#include "platform/sim/sim_screens.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvex::sim {

std::optional<ScreenList> SimScreens::list() {
  std::lock_guard lock(mutex_);
  return screens_;
}

std::optional<ScreenInfo> SimScreens::primary() {
  std::lock_guard lock(mutex_);
  if (!screens_) return std::nullopt;
  for (const auto& screen : *screens_) {
    // Contains the origin: left and top edges at or before 0, right and bottom edges past it,
    // widened to 64 bits so the sum cannot overflow. A screen at (-1920, 0) and 1920 wide ends at
    // 0 and does not qualify; one at (0, 0) does.
    if (screen.x <= 0 && screen.y <= 0 && 0 < screen.x + static_cast<std::int64_t>(screen.width) &&
        0 < screen.y + static_cast<std::int64_t>(screen.height)) {
      return screen;
    }
  }
  return std::nullopt;
}

std::optional<AdapterList> SimScreens::adapters() {
  std::lock_guard lock(mutex_);
  ++adapter_reads_;
  return adapters_;
}

void SimScreens::set_screens(std::optional<ScreenList> screens) {
  std::lock_guard lock(mutex_);
  screens_ = std::move(screens);
}

void SimScreens::set_adapters(std::optional<AdapterList> adapters) {
  std::lock_guard lock(mutex_);
  adapters_ = std::move(adapters);
}

void SimScreens::plug(const ScreenInfo& screen) {
  std::lock_guard lock(mutex_);
  // Plugging into a failed list starts a new, empty one.
  if (!screens_) screens_ = ScreenList{};
  screens_->push_back(screen);
}

bool SimScreens::unplug(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (!screens_) return false;
  const auto before = screens_->size();
  // Names are optional, and a nameless screen never equals the given name, so it is never removed
  // here.
  std::erase_if(*screens_, [&](const ScreenInfo& screen) { return screen.name == name; });
  return screens_->size() != before;
}

bool SimScreens::rename(const std::string& from, const std::string& to) {
  std::lock_guard lock(mutex_);
  if (!screens_) return false;
  bool found = false;
  for (auto& screen : *screens_) {
    if (screen.name == from) {
      screen.name = to;
      found = true;
    }
  }
  // Adapters with the old device name are renamed too, so they keep naming the screen; the result
  // reflects only the screens.
  if (adapters_) {
    for (auto& adapter : *adapters_) {
      if (adapter.device_name == from) adapter.device_name = to;
    }
  }
  return found;
}

bool SimScreens::rescale(const std::string& name, double scale) {
  std::lock_guard lock(mutex_);
  if (!screens_) return false;
  bool found = false;
  for (auto& screen : *screens_) {
    if (screen.name == name) {
      screen.scale = scale;
      found = true;
    }
  }
  return found;
}

int SimScreens::adapter_reads() const {
  std::lock_guard lock(mutex_);
  return adapter_reads_;
}

bool SimScreens::has_rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) const {
  std::lock_guard lock(mutex_);
  if (!screens_) return false;
  return std::any_of(screens_->begin(), screens_->end(), [&](const ScreenInfo& screen) {
    // Position and size must match exactly.
    return screen.x == x && screen.y == y && screen.width == width && screen.height == height;
  });
}

std::optional<ScreenInfo> SimScreens::screen_for_rect(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                      std::uint32_t height) {
  std::lock_guard lock(mutex_);
  if (!screens_ || screens_->empty()) return std::nullopt;
  const ScreenInfo* best = nullptr;
  std::int64_t best_area = 0;
  for (const auto& screen : *screens_) {
    const std::int64_t left = std::max<std::int64_t>(x, screen.x);
    const std::int64_t top = std::max<std::int64_t>(y, screen.y);
    const std::int64_t right =
        std::min<std::int64_t>(std::int64_t{x} + width, std::int64_t{screen.x} + screen.width);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{y} + height, std::int64_t{screen.y} + screen.height);
    // A rectangle at (100, 100) of 200 by 200 on a screen at (0, 0) of 1920 by 1080 gives left
    // 100, top 100, right 300, bottom 300 and an area of 40000; the strict comparison below keeps
    // the first screen on a tie.
    const std::int64_t area = (right > left && bottom > top) ? (right - left) * (bottom - top) : 0;
    if (area > best_area) {
      best_area = area;
      best = &screen;
    }
  }
  if (best != nullptr) return *best;
  // MONITOR_DEFAULTTONEAREST: the screen whose rectangle is closest.
  double best_distance = std::numeric_limits<double>::max();
  for (const auto& screen : *screens_) {
    const double dx =
        std::max<double>({0.0, double(screen.x) - x, double(x) - (double(screen.x) + screen.width)});
    const double dy =
        std::max<double>({0.0, double(screen.y) - y, double(y) - (double(screen.y) + screen.height)});
    const double distance = std::hypot(dx, dy);
    if (distance < best_distance) {
      best_distance = distance;
      best = &screen;
    }
  }
  // The list is not empty and every finite distance beats the starting maximum, so best is set by
  // now.
  return *best;
}

ScreenInfo make_screen(std::optional<std::string> name, std::uint32_t width, std::uint32_t height,
                       std::int32_t x, std::int32_t y, double scale) {
  ScreenInfo screen;
  screen.name = std::move(name);
  screen.width = width;
  screen.height = height;
  screen.x = x;
  screen.y = y;
  // The work area starts as the whole screen.
  screen.work_x = x;
  screen.work_y = y;
  screen.work_width = width;
  screen.work_height = height;
  screen.scale = scale;
  return screen;
}

}  // namespace orvex::sim
