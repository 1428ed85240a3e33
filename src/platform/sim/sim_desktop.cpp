#include "platform/sim/sim_desktop.h"

#include <cstdio>

namespace orvex::sim {
namespace {

std::string hex(NativeHandle handle) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(handle));
  return text;
}

}  // namespace

SimDesktop::SimDesktop(SimTrace& trace, SimWindowShell& shell) : trace_(trace), shell_(shell) {
  shell_.set_focus_listener([this](NativeHandle window) { bring_to_front(window); });
}

SimDesktop::~SimDesktop() { shell_.set_focus_listener(nullptr); }

SimDesktop::OtherWindow* SimDesktop::other_locked(NativeHandle window) {
  auto found = others_.find(window);
  return found == others_.end() ? nullptr : &found->second;
}

bool SimDesktop::exists_locked(NativeHandle window) {
  return window != 0 && (other_locked(window) != nullptr || shell_.window_by_handle(window) != nullptr);
}

bool SimDesktop::is_remote_session() {
  std::lock_guard lock(mutex_);
  return remote_;
}

std::optional<std::uint32_t> SimDesktop::ex_style(NativeHandle window) {
  std::lock_guard lock(mutex_);
  if (auto* other = other_locked(window)) return other->ex_style;
  if (auto own = shell_.window_by_handle(window)) return own->ex_style();
  return std::nullopt;
}

bool SimDesktop::set_ex_style(NativeHandle window, std::uint32_t style) {
  std::lock_guard lock(mutex_);
  trace_.record("desktop", "set ex style " + hex(window) + " " + hex(style));
  if (auto* other = other_locked(window)) {
    other->ex_style = style;
    return true;
  }
  if (auto own = shell_.window_by_handle(window)) {
    own->set_ex_style(style);
    return true;
  }
  return false;
}

bool SimDesktop::set_window_pos(NativeHandle window, InsertAfter insert_after, std::int32_t x, std::int32_t y,
                                std::int32_t width, std::int32_t height, std::uint32_t flags) {
  std::lock_guard lock(mutex_);
  trace_.record("desktop", "set window pos " + hex(window) +
                               (insert_after == InsertAfter::kNoTopmost ? " not-topmost" : "") + " " +
                               std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
                               std::to_string(height) + " flags " + hex(flags));
  auto own = shell_.window_by_handle(window);
  auto* other = other_locked(window);
  if (!own && other == nullptr) return false;
  if (own) {
    if (insert_after == InsertAfter::kNoTopmost) own->set_ex_style(own->ex_style() & ~kExStyleTopmost);
    if ((flags & kSwpNoMove) == 0) own->move_by_world(x, y);
    if ((flags & kSwpNoSize) == 0 && width >= 0 && height >= 0) {
      own->resize_by_world(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    }
  } else {
    if (insert_after == InsertAfter::kNoTopmost) other->ex_style &= ~kExStyleTopmost;
    if ((flags & kSwpNoMove) == 0) {
      const auto w = other->rect.right - other->rect.left;
      const auto h = other->rect.bottom - other->rect.top;
      other->rect = {x, y, x + w, y + h};
    }
    if ((flags & kSwpNoSize) == 0) other->rect = {other->rect.left, other->rect.top, other->rect.left + width, other->rect.top + height};
  }
  if ((flags & kSwpNoActivate) == 0) foreground_ = window;
  return true;
}

std::vector<NativeHandle> SimDesktop::child_windows(NativeHandle window) {
  std::lock_guard lock(mutex_);
  // Every descendant, parents before their children.
  std::vector<NativeHandle> result;
  std::vector<NativeHandle> parents{window};
  while (!parents.empty()) {
    const NativeHandle parent = parents.back();
    parents.pop_back();
    for (const auto& [handle, other] : others_) {
      if (other.parent == parent) {
        result.push_back(handle);
        parents.push_back(handle);
      }
    }
  }
  return result;
}

NativeHandle SimDesktop::foreground_window() {
  std::lock_guard lock(mutex_);
  return foreground_;
}

bool SimDesktop::set_foreground_window(NativeHandle window) {
  std::lock_guard lock(mutex_);
  trace_.record("desktop", "set foreground " + hex(window));
  if (refusing_foreground_ || !exists_locked(window)) return false;
  foreground_ = window;
  return true;
}

bool SimDesktop::is_window(NativeHandle window) {
  std::lock_guard lock(mutex_);
  return exists_locked(window);
}

bool SimDesktop::is_window_visible(NativeHandle window) {
  std::lock_guard lock(mutex_);
  if (auto* other = other_locked(window)) return other->visible;
  if (auto own = shell_.window_by_handle(window)) return own->state().visible;
  return false;
}

std::optional<Rect> SimDesktop::window_rect(NativeHandle window) {
  std::lock_guard lock(mutex_);
  if (auto* other = other_locked(window)) return other->rect;
  if (auto own = shell_.window_by_handle(window)) {
    const auto state = own->state();
    return Rect{state.x, state.y, state.x + static_cast<std::int32_t>(state.width),
                state.y + static_cast<std::int32_t>(state.height)};
  }
  return std::nullopt;
}

std::optional<PhysicalPosition> SimDesktop::cursor_position() {
  std::lock_guard lock(mutex_);
  if (failing_cursor_) return std::nullopt;
  return cursor_;
}

bool SimDesktop::set_cursor_position(PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  trace_.record("desktop", "set cursor " + std::to_string(position.x) + "," + std::to_string(position.y));
  cursor_ = position;
  return true;
}

bool SimDesktop::set_corner_preference(NativeHandle window, CornerPreference preference) {
  std::lock_guard lock(mutex_);
  trace_.record("desktop", std::string("corner preference ") + hex(window) +
                               (preference == CornerPreference::kDoNotRound ? " do-not-round" : " default"));
  auto own = shell_.window_by_handle(window);
  if (!own) return false;
  own->set_corner(preference);
  return true;
}

bool SimDesktop::set_elliptic_region(NativeHandle window, std::optional<PhysicalSize> bounds) {
  std::lock_guard lock(mutex_);
  trace_.record("desktop", "region " + hex(window) +
                               (bounds ? " ellipse 0,0-" + std::to_string(bounds->width) + "," +
                                             std::to_string(bounds->height)
                                       : std::string(" none")));
  auto own = shell_.window_by_handle(window);
  if (!own) return false;
  own->set_region(bounds);
  return true;
}

void SimDesktop::set_remote_session(bool remote) {
  std::lock_guard lock(mutex_);
  remote_ = remote;
}

NativeHandle SimDesktop::add_foreign_window(Rect rect, bool visible) {
  const NativeHandle handle = shell_.allocate_handle();
  std::lock_guard lock(mutex_);
  others_[handle] = OtherWindow{0, rect, visible, 0};
  return handle;
}

NativeHandle SimDesktop::add_child_window(NativeHandle parent) {
  const NativeHandle handle = shell_.allocate_handle();
  std::lock_guard lock(mutex_);
  others_[handle] = OtherWindow{parent, {}, true, 0};
  return handle;
}

void SimDesktop::close_window(NativeHandle window) {
  std::lock_guard lock(mutex_);
  others_.erase(window);
  if (foreground_ == window) foreground_ = 0;
}

void SimDesktop::bring_to_front(NativeHandle window) {
  std::lock_guard lock(mutex_);
  foreground_ = window;
}

void SimDesktop::move_pointer(PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  cursor_ = position;
}

void SimDesktop::fail_cursor_reads(bool fail) {
  std::lock_guard lock(mutex_);
  failing_cursor_ = fail;
}

void SimDesktop::refuse_foreground_changes(bool refuse) {
  std::lock_guard lock(mutex_);
  refusing_foreground_ = refuse;
}

}  // namespace orvex::sim
