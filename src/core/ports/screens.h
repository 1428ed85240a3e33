// The three system reads about screens. The list is in the system's own
// enumeration order; a failure to read is nothing, not an empty list.
#pragma once

#include <optional>

#include "core/screens/screen_info.h"

namespace orvex {

class Screens {
 public:
  virtual ~Screens() = default;
  virtual std::optional<ScreenList> list() = 0;
  // The screen that contains the point (0, 0), or nothing.
  virtual std::optional<ScreenInfo> primary() = 0;
  // Attached display outputs with their current modes, in enumeration order.
  virtual std::optional<AdapterList> adapters() = 0;

  struct Layout {
    std::optional<ScreenList> list;
    std::optional<ScreenInfo> primary;
  };
  // The answers of list() and primary() together. A system that gives both
  // from one reading answers them from one (and so from one moment); by
  // default the two questions are asked in turn.
  virtual Layout layout() { return Layout{list(), primary()}; }
};

}  // namespace orvex
