// The run's bounds measured the way a server meets them: a scripted client
// below the bounded one plays a response piece by piece in real time, so the
// deadline and the rate windows are crossed as they would be on the wire.
// The margins are wide (a factor of 20 or more) so a busy machine cannot
// turn a pass into a failure or back.
#include "core/update/run_bounds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace orvex::update {
namespace {

using std::chrono::milliseconds;

// One step of a scripted response: wait, then deliver the head (once) or a
// piece of the body.
struct Step {
  milliseconds wait;
  std::size_t bytes;  // 0 with head = true: the head
  bool head = false;
};

class ScriptedHttp final : public Http {
 public:
  explicit ScriptedHttp(std::vector<Step> steps) : steps_(std::move(steps)) {}

  HttpOutcome get(const HttpRequest&, const HeadHandler& on_head, const ChunkHandler& on_chunk) override {
    ++requests;
    HttpOutcome outcome;
    HttpResponseHead head;
    head.status = 200;
    for (const auto& step : steps_) {
      std::this_thread::sleep_for(step.wait);
      const bool go_on = step.head ? on_head(head) : on_chunk(std::string(step.bytes, 'x'));
      if (step.head) outcome.head = head;
      if (!go_on) {
        outcome.stopped_by_handler = true;
        return outcome;
      }
    }
    outcome.completed = true;
    return outcome;
  }

  std::atomic<int> requests{0};

 private:
  std::vector<Step> steps_;
};

HttpOutcome fetch(Http& inner, const RunBounds& bounds) {
  BoundedHttp bounded(inner, bounds);
  return bounded.get(
      HttpRequest{"https://127.0.0.1/x", {}}, [](const HttpResponseHead&) { return true; },
      [](std::string_view) { return true; });
}

std::vector<Step> head_then(std::vector<Step> body) {
  body.insert(body.begin(), Step{milliseconds(0), 0, true});
  return body;
}

// 1000 bytes every 5 ms: about 200,000 bytes per second for 300 ms.
std::vector<Step> steady_body() {
  return head_then(std::vector<Step>(60, Step{milliseconds(5), 1000}));
}

TEST(RunBounds, ARequestAfterTheDeadlineIsNeverSent) {
  ScriptedHttp inner(steady_body());
  BoundedHttp bounded(inner, RunBounds{milliseconds(20), 1, milliseconds(1000)});
  std::this_thread::sleep_for(milliseconds(60));
  const HttpOutcome outcome = bounded.get(
      HttpRequest{"https://127.0.0.1/x", {}}, [](const HttpResponseHead&) { return true; },
      [](std::string_view) { return true; });
  EXPECT_EQ(inner.requests, 0);
  EXPECT_FALSE(outcome.completed);
  EXPECT_EQ(outcome.error, deadline_error(RunBounds{milliseconds(20), 1, milliseconds(1000)}));
}

TEST(RunBounds, TheRateFloorIsMeasuredPerWindow) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    RunBounds bounds;
    bool completes;
  };
  std::vector<Step> burst_then_trickle = head_then({Step{milliseconds(0), 64 * 1024}});
  for (int i = 0; i < 12; ++i) burst_then_trickle.push_back(Step{milliseconds(100), 1});
  const Case cases[] = {
      // 200 times the floor: completes.
      {"steady, well above the floor", steady_body(),
       RunBounds{std::chrono::minutes(1), 1000, milliseconds(50)}, true},
      // The same body under a floor a thousand times stricter: five times too slow.
      {"steady, below a stricter floor", steady_body(),
       RunBounds{std::chrono::minutes(1), 1000 * 1000, milliseconds(50)}, false},
      // The burst pays for the first window only: each later window counts
      // its own bytes, two or three where 200 are due.
      {"a burst, then a trickle", burst_then_trickle,
       RunBounds{std::chrono::minutes(1), 1000, milliseconds(200)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttp inner(c.steps);
    const HttpOutcome outcome = fetch(inner, c.bounds);
    EXPECT_EQ(outcome.completed, c.completes);
    EXPECT_EQ(outcome.error, c.completes ? "" : rate_error(c.bounds));
    if (!c.completes) {
      EXPECT_FALSE(outcome.head.has_value());
    }
  }
}

TEST(RunBounds, AHeadHeldPastTheDeadlineEndsTheRequestEvenWithNoBody) {
  const RunBounds bounds{milliseconds(30), 1, milliseconds(1000)};
  ScriptedHttp inner({Step{milliseconds(120), 0, true}});
  const HttpOutcome outcome = fetch(inner, bounds);
  EXPECT_FALSE(outcome.completed);
  EXPECT_FALSE(outcome.head.has_value());
  EXPECT_EQ(outcome.error, deadline_error(bounds));
}

}  // namespace
}  // namespace orvex::update
