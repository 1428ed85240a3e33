// The Http port over WinHTTP: https only (redirects included, followed here
// so that none can leave https), the system's certificate checks always on,
// time limits so that a stalled server cannot hold a request for ever.
#pragma once

#include <chrono>

#include "core/ports/http.h"

namespace orvex::win32 {

struct WinHttpOptions {
  std::chrono::milliseconds connect_timeout{30000};
  // A server that sends nothing for this long is abandoned.
  std::chrono::milliseconds receive_timeout{60000};
  int max_redirects = 10;
};

class WinHttpHttp final : public Http {
 public:
  explicit WinHttpHttp(WinHttpOptions options = {});
  ~WinHttpHttp() override;
  WinHttpHttp(const WinHttpHttp&) = delete;
  WinHttpHttp& operator=(const WinHttpHttp&) = delete;

  HttpOutcome get(const HttpRequest& request, const HeadHandler& on_head,
                  const ChunkHandler& on_chunk) override;

 private:
  WinHttpOptions options_;
  void* session_ = nullptr;  // HINTERNET, shared by all requests
};

}  // namespace orvex::win32
