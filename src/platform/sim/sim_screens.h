// Simulated screens and display outputs that a test or a world file can plug,
// unplug, renumber and rescale between passes.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "core/ports/screens.h"

namespace orvex::sim {

class SimScreens final : public Screens {
 public:
  std::optional<ScreenList> list() override;
  std::optional<ScreenInfo> primary() override;
  std::optional<AdapterList> adapters() override;

  // The whole list, in enumeration order; nothing makes the list unreadable.
  void set_screens(std::optional<ScreenList> screens);
  void set_adapters(std::optional<AdapterList> adapters);
  // Adds a screen at the end of the enumeration order.
  void plug(const ScreenInfo& screen);
  // Removes every screen with that name; false when there was none.
  bool unplug(const std::string& name);
  // Gives the screen named `from` the name `to` (Windows renumbering).
  bool rename(const std::string& from, const std::string& to);
  bool rescale(const std::string& name, double scale);
  // How many times the adapters were read (Find Edge reads them only when needed).
  int adapter_reads() const;

  // The screen that holds the larger part of the rectangle (ties: the first),
  // or the one nearest to its top-left corner when none overlaps.
  std::optional<ScreenInfo> screen_for_rect(std::int32_t x, std::int32_t y, std::uint32_t width,
                                            std::uint32_t height);
  // Whether a connected screen has exactly this rectangle.
  bool has_rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) const;

 private:
  mutable std::mutex mutex_;
  std::optional<ScreenList> screens_ = ScreenList{};
  std::optional<AdapterList> adapters_ = AdapterList{};
  int adapter_reads_ = 0;
};

// A screen whose work area is the whole screen (set work_* for a taskbar).
ScreenInfo make_screen(std::optional<std::string> name, std::uint32_t width, std::uint32_t height,
                       std::int32_t x = 0, std::int32_t y = 0, double scale = 1.0);

}  // namespace orvex::sim
