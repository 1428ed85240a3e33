// Bounds that hold every update run, whatever the release server does: an
// overall deadline for all of its requests together, and a minimum rate that
// each request must keep up once it has run for one rate window. A server
// that trickles bytes, or answers a little and then stalls, ends the run with
// an error instead of holding it (and the one run slot) for ever.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/ports/http.h"

namespace orvex::update {

struct RunBounds {
  // From the start of the run to the end of its last request.
  std::chrono::milliseconds deadline = std::chrono::minutes(30);
  // Each request must have received at least this many bytes per second,
  // measured over consecutive windows of rate_window.
  std::uint64_t min_bytes_per_second = 4096;
  std::chrono::milliseconds rate_window = std::chrono::seconds(60);
};

std::string deadline_error(const RunBounds& bounds);
std::string rate_error(const RunBounds& bounds);

// The HTTP client one run uses: the shell's client, with the run's bounds
// checked whenever the response's head or a piece of its body arrives. A
// request past a bound stops there and fails with the bound's text (its
// head is not reported, so the updater treats it like a failed connection);
// once the deadline has passed, further requests fail without being sent.
// A server that sends nothing at all is ended by the client's own idle limit.
class BoundedHttp final : public Http {
 public:
  // The run's clock starts here.
  BoundedHttp(Http& inner, RunBounds bounds);

  HttpOutcome get(const HttpRequest& request, const HeadHandler& on_head,
                  const ChunkHandler& on_chunk) override;

 private:
  using SteadyClock = std::chrono::steady_clock;

  Http& inner_;
  RunBounds bounds_;
  SteadyClock::time_point started_;
};

}  // namespace orvex::update
