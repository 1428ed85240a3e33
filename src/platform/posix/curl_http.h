// The Http port over libcurl: https only (redirects included), certificate
// and host name always verified, a connect timeout and a low-speed limit so
// that a stalled server cannot hold a request for ever.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/ports/http.h"

namespace orvex::posix {

struct CurlHttpOptions {
  // A PEM file of certificate authorities trusted in addition to the
  // system's (tests use their own authority).
  std::optional<std::string> extra_ca_file;
  std::chrono::seconds connect_timeout{30};
  // A transfer slower than low_speed_bytes per second for low_speed_time
  // is abandoned.
  long low_speed_bytes = 1;
  std::chrono::seconds low_speed_time{60};
  long max_redirects = 10;
};

class CurlHttp final : public Http {
 public:
  explicit CurlHttp(CurlHttpOptions options = {});
  HttpOutcome get(const HttpRequest& request, const HeadHandler& on_head,
                  const ChunkHandler& on_chunk) override;

 private:
  CurlHttpOptions options_;
};

}  // namespace orvex::posix
