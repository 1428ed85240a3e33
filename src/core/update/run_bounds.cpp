#include "core/update/run_bounds.h"

#include <optional>

namespace orvex::update {
namespace {

std::string seconds_text(std::chrono::milliseconds duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  return std::to_string(seconds) + " s";
}

}  // namespace

std::string deadline_error(const RunBounds& bounds) {
  return "the update took longer than its limit of " + seconds_text(bounds.deadline);
}

std::string rate_error(const RunBounds& bounds) {
  return "the release server sent less than " + std::to_string(bounds.min_bytes_per_second) +
         " bytes per second over " + seconds_text(bounds.rate_window);
}

BoundedHttp::BoundedHttp(Http& inner, RunBounds bounds)
    : inner_(inner), bounds_(bounds), started_(SteadyClock::now()) {}

HttpOutcome BoundedHttp::get(const HttpRequest& request, const HeadHandler& on_head,
                             const ChunkHandler& on_chunk) {
  if (SteadyClock::now() - started_ > bounds_.deadline) {
    HttpOutcome outcome;
    outcome.error = deadline_error(bounds_);
    return outcome;
  }
  auto window_start = SteadyClock::now();
  std::uint64_t window_bytes = 0;
  std::optional<std::string> broken;
  const auto within_bounds = [&](std::size_t bytes) {
    const auto now = SteadyClock::now();
    if (now - started_ > bounds_.deadline) {
      broken = deadline_error(bounds_);
      return false;
    }
    window_bytes += bytes;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - window_start);
    if (elapsed >= bounds_.rate_window) {
      // bytes / seconds below the floor, without dividing.
      const auto elapsed_ms = static_cast<std::uint64_t>(elapsed.count());
      if (window_bytes * 1000 < bounds_.min_bytes_per_second * elapsed_ms) {
        broken = rate_error(bounds_);
        return false;
      }
      window_start = now;
      window_bytes = 0;
    }
    return true;
  };
  HttpOutcome outcome = inner_.get(
      request, [&](const HttpResponseHead& head) { return within_bounds(0) && on_head(head); },
      [&](std::string_view chunk) { return within_bounds(chunk.size()) && on_chunk(chunk); });
  if (broken) {
    outcome.completed = false;
    outcome.stopped_by_handler = false;
    outcome.head.reset();
    outcome.error = *broken;
  }
  return outcome;
}

}  // namespace orvex::update
