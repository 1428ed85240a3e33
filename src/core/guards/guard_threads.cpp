#include "core/guards/guard_threads.h"

#include <functional>
#include <string>

namespace orvex {
namespace {

bool publish_kiosk_handle(const GuardStartContext& context) {
  auto kiosk = context.shell.find_window("main");
  if (!kiosk) return false;
  const auto handle = kiosk->native_handle();
  if (!handle || *handle == 0) return false;
  context.state.kiosk_handle.store(*handle);
  return true;
}

bool start_guard_thread(std::string_view name, std::function<void()> body, const GuardStartContext& context) {
  if (context.spawner.spawn_restarting(std::string(name), std::move(body), context.log, context.clock))
    return true;
  context.log.log_line(tag::kThread, "`" + std::string(name) + "` could not be started");
  return false;
}

}  // namespace

bool start_cursor_guard(CursorGuard& guard, const GuardStartContext& context) {
  context.state.cursor_guard_on.store(context.prefs.load().cursor_guard);
  if (!publish_kiosk_handle(context)) return false;
  Clock& clock = context.clock;
  return start_guard_thread(
      kCursorGuardThreadName, [&guard, &clock] { guard.run(clock); }, context);
}

bool start_focus_guard(FocusGuard& guard, const GuardStartContext& context) {
  context.state.focus_guard_on.store(context.prefs.load().focus_guard);
  if (!publish_kiosk_handle(context)) return false;
  Clock& clock = context.clock;
  return start_guard_thread(
      kFocusGuardThreadName, [&guard, &clock] { guard.run(clock); }, context);
}

}  // namespace orvex
