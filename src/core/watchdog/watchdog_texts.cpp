#include "core/watchdog/watchdog_texts.h"

namespace orvex {
namespace {

constexpr std::uint32_t kLastQuickAttempt = 5;

std::string name_or_question_mark(const ScreenInfo& screen) {
  return screen.name ? *screen.name : "?";
}

std::string position(const ScreenInfo& screen) {
  return std::to_string(screen.x) + "," + std::to_string(screen.y);
}

}  // namespace

std::string wake_message(FileTime elapsed) {
  return "woke after " + std::to_string(elapsed / kFileTimeUnitsPerSecond) +
         " s: checking the window is on its screen";
}

std::string repair_message(std::uint32_t attempt, const std::optional<ScreenInfo>& present,
                           const ScreenInfo& target) {
  const std::string present_text =
      present ? name_or_question_mark(*present) + " at " + position(*present) : std::string("unknown screen");
  std::string text = "re-placing the window (attempt " + std::to_string(attempt) + "): it is on " +
                     present_text + ", its screen is " + name_or_question_mark(target) + " " +
                     std::to_string(target.width) + "x" + std::to_string(target.height) + " at " +
                     position(target);
  if (attempt == kLastQuickAttempt) text += "; last quick attempt, then once a minute";
  return text;
}

}  // namespace orvex
