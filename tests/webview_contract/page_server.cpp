/*
 * Serves the suite's pages and hands out queued acts over plain HTTP on two loopback ports, with
 * one thread per port. Each thread accepts one connection at a time, reads the request head,
 * answers by path and closes the connection. The top page embeds the frame from the second port,
 * and both documents load the same script, which polls /next. answer() returns the first queued
 * step past the document's last sequence number and records that number, which acted() later
 * reads. queue(), acted() and answer() share the step lists under mutex_, because test code and
 * both server threads reach them.
 */
#include "tests/webview_contract/page_server.h"

#include <nlohmann/json.hpp>

#include "tests/webview_contract/loopback_socket.h"

namespace orvex::contract {
namespace {

// No inline script and no eval: the init script must still run.
constexpr char kPolicy[] = "Content-Security-Policy: script-src 'self'\r\n";

// The frame sits in the top-left corner, where a tap lands inside it; a tap
// elsewhere lands on the top document.
constexpr char kTop[] =
    "<!doctype html><title>top</title><iframe src='http://localhost:PORT/frame' "
    "style='position:absolute;left:0;top:0;width:200px;height:150px;border:0'></iframe>"
    "<script src='/page.js'></script>";
constexpr char kFrame[] = "<!doctype html><title>frame</title><script src='/page.js'></script>";
constexpr char kSecond[] = "<!doctype html><title>second</title><p>second</p>";

// The document's script: polls for its next act; the frame keeps telling the
// top how often the init script ran in it.
constexpr char kScript[] = R"JS((function () {
  var who = window === window.top ? 'top' : 'frame';
  var after = 0;
  var id = String(Math.random()).slice(2);
  var frameInit = -1;
  addEventListener('message', function (e) {
    if (typeof e.data === 'string' && e.data.indexOf('init:') === 0) frameInit = Number(e.data.slice(5));
  });
  function act(a) {
    if (a.op === 'nav') location.href = a.url;
    else if (a.op === 'open') window.open(a.url);
    else if (a.op === 'navtop') top.location.href = a.url;
    else if (a.op === 'blobtop') {
      top.location.href = URL.createObjectURL(new Blob(['<!doctype html><title>taken</title>'],
                                                       {type: 'text/html'}));
    } else if (a.op === 'arm') {
      // The act runs while the next trusted tap on this document is handled.
      var once = function (e) {
        if (!e.isTrusted) return;
        document.removeEventListener('click', once, true);
        act({op: a.url2, url: a.url});
      };
      document.addEventListener('click', once, true);
    }
    else if (a.op === 'nav2') {
      location.href = a.url;
      setTimeout(function () { location.href = a.url2; }, 0);
    } else if (a.op === 'report') {
      location.href = 'orvex-contract:report?seq=' + a.seq + '&document=' + id + '&init=' +
          (window.__contract_init || 0) + '&frame=' + frameInit + '&evaluated=' +
          (window.__contract_evaluated || 0) + '&focused=' + (document.hasFocus() ? 1 : 0);
    }
  }
  function poll() {
    if (who === 'frame') parent.postMessage('init:' + (window.__contract_init || 0), '*');
    fetch('/next?who=' + who + '&after=' + after, {cache: 'no-store'})
        .then(function (r) { return r.json(); })
        .then(function (a) {
          if (a.seq > after) { after = a.seq; act(a); }
          // The last of two quick navigations is not replaced by the next act.
          setTimeout(poll, a.op === 'nav2' ? 500 : 20);
        }, function () { setTimeout(poll, 50); });
  }
  poll();
})();
)JS";

// Returns the value of name among &-separated pairs, or empty when absent; e.g. for "after" in
// "who=top&after=3", the first pair fails, at moves to 8 past the '&', and the match there gives
// substr(14, 1) = "3".
std::string parameter(const std::string& query, const std::string& name) {
  const std::string key = name + "=";
  std::size_t at = 0;
  // at may equal size after the last pair; the comparison there fails, and at becomes size + 1,
  // which ends the loop.
  while (at <= query.size()) {
    const std::size_t end = std::min(query.find('&', at), query.size());
    if (query.compare(at, key.size(), key) == 0) return query.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  return {};
}

}  // namespace

namespace {

Socket listen_on_loopback(int& port) {
  const Socket fd = open_stream_socket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0, so the system picks a free one, which getsockname reads back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 16);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

PageServer::PageServer() {
  fd_ = listen_on_loopback(port_);
  frame_fd_ = listen_on_loopback(frame_port_);
  // Both threads run serve on their own socket but share answer's state, so the frame's origin
  // answers /next too.
  thread_ = std::thread([this] { serve(fd_); });
  frame_thread_ = std::thread([this] { serve(frame_fd_); });
}

PageServer::~PageServer() {
  // Shutting down each listening socket makes its blocked accept() return kNoSocket, which ends
  // serve; only then can the joins return.
  stop_socket(fd_);
  stop_socket(frame_fd_);
  thread_.join();
  frame_thread_.join();
}

int PageServer::queue(const std::string& who, const std::string& op, const std::string& url,
                      const std::string& url2) {
  std::lock_guard lock(mutex_);
  // Sequence numbers are shared by top and frame, so they rise across both queues; steps are kept
  // after use, and answer skips them by number.
  steps_[who].push_back(Step{++next_seq_, op, url, url2});
  return next_seq_;
}

int PageServer::acted(const std::string& who) {
  std::lock_guard lock(mutex_);
  // A document that has never polled reads as 0, having acted on nothing.
  return acted_[who];
}

std::string PageServer::answer(const std::string& path, const std::string& query) {
  if (path == "/next") {
    const std::string who = parameter(query, "who");
    const int after = std::atoi(parameter(query, "after").c_str());
    std::lock_guard lock(mutex_);
    // The after a document polls with is the last sequence number it acted on, so the poll itself
    // reports progress; max keeps it from falling if a reloaded document starts again from 0.
    acted_[who] = std::max(acted_[who], after);
    // Steps are stored in rising order, so the first one past after is the oldest not yet acted
    // on.
    for (const auto& step : steps_[who]) {
      if (step.seq > after) {
        return nlohmann::json{{"seq", step.seq}, {"op", step.op}, {"url", step.url}, {"url2", step.url2}}
            .dump();
      }
    }
    // With nothing pending, the answer echoes after, which the script does not take as a new act.
    return nlohmann::json{{"seq", after}, {"op", "none"}}.dump();
  }
  return {};
}

void PageServer::serve(Socket fd) {
  for (;;) {
    const Socket connection = ::accept(fd, nullptr, nullptr);
    if (connection == kNoSocket) return;
    std::string request;
    char buffer[2048];
    // Reads until the blank line that ends the head; a peer that closes or fails stops the read
    // with whatever has arrived.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const long n = receive_some(connection, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    std::string target;
    // Only GET is parsed; any other request leaves the path empty and gets an empty 200 response,
    // as does an unknown path.
    if (request.rfind("GET ", 0) == 0) target = request.substr(4, request.find(' ', 4) - 4);
    const auto question = target.find('?');
    const std::string path = target.substr(0, question);
    const std::string query = question == std::string::npos ? "" : target.substr(question + 1);
    std::string type = "text/html";
    std::string headers = kPolicy;
    std::string body;
    if (path == "/top") {
      body = kTop;
      // The frame's URL names the other port, so the frame has another origin than the top.
      body.replace(body.find("PORT"), 4, std::to_string(frame_port_));
    } else if (path == "/frame") {
      body = kFrame;
    } else if (path == "/second") {
      body = kSecond;
    } else if (path == "/page.js") {
      body = kScript;
      type = "text/javascript";
    } else if (path == "/next") {
      body = answer(path, query);
      type = "application/json";
    }
    // Every response forbids caching and closes the connection, so each poll is a fresh request on
    // a fresh connection.
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                                 "\r\nCache-Control: no-store\r\nConnection: close\r\n" + headers +
                                 "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    send_all(connection, response.data(), response.size());
    close_socket(connection);
  }
}

}  // namespace orvex::contract
