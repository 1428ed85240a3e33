// HTTPS GET requests with a streamed body. Adapters always verify the
// server's certificate and host name; nothing in a request can turn that off.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string url;
  std::vector<HttpHeader> headers;
};

// The final response's status line and length (after any redirects).
struct HttpResponseHead {
  int status = 0;
  std::string reason;                         // as the server sent it; empty over HTTP/2
  std::optional<std::string> content_length;  // the header's value, untouched
};

struct HttpOutcome {
  // The response head arrived and the body was read to its end.
  bool completed = false;
  // A handler returned false; the transfer stopped there.
  bool stopped_by_handler = false;
  std::optional<HttpResponseHead> head;
  std::string error;  // network or TLS failure, when neither of the above
};

class Http {
 public:
  // Called once with the final response's head before any of its body.
  using HeadHandler = std::function<bool(const HttpResponseHead& head)>;
  // Called for each piece of the body, in order.
  using ChunkHandler = std::function<bool(std::string_view chunk)>;

  virtual ~Http() = default;
  // Blocks until the transfer ends. Redirects are followed (to https only).
  // May be called from several threads at once.
  virtual HttpOutcome get(const HttpRequest& request, const HeadHandler& on_head,
                          const ChunkHandler& on_chunk) = 0;
};

}  // namespace orvex
