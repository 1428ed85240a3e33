/*
 * Turns the harness's acts into steps queued on the page server and reads the top document's
 * report back from the URLs the decision was asked about. Each queued act stores its sequence
 * number in last_top_ or last_frame_, so a later wait can tell when that document has polled past
 * it. The tap variants first wait until the arm step has been taken and only then click, so the
 * click meets a listener that is already set.
 */
#include "tests/webview_contract/served_harness.h"

#include <cstdlib>

#include "tests/webview_contract/loopback_socket.h"

namespace orvex::contract {
namespace {

// Finds name among the pairs after '?'; e.g. in "x:report?seq=4&init=1", init runs from after its
// key to the end because no '&' follows, giving "1".
std::string value_of(const std::string& url, const std::string& name) {
  const std::string key = name + "=";
  auto at = url.find("?");
  while (at != std::string::npos) {
    ++at;
    if (url.compare(at, key.size(), key) == 0) {
      return url.substr(at + key.size(), url.find('&', at) == std::string::npos
                                             ? std::string::npos
                                             : url.find('&', at) - at - key.size());
    }
    at = url.find('&', at);
  }
  return {};
}

const char* op_of(Act act) {
  switch (act) {
    case Act::kNavigate:
      return "nav";
    case Act::kOpenWindow:
      return "open";
    case Act::kNavigateTop:
      return "navtop";
    case Act::kBlobTop:
      return "blobtop";
  }
  // An Act outside the listed cases gives an empty op.
  return "";
}

// A loopback address nothing listens on: a port bound, then let go.
std::string closed_loopback_url() {
  const Socket fd = open_stream_socket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close_socket(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
}

}  // namespace

ServedHarness::ServedHarness() : unreachable_(closed_loopback_url()) {}

void ServedHarness::top_does(Window&, Act act, const std::string& url) {
  last_top_ = server_.queue("top", op_of(act), url);
}

void ServedHarness::frame_does(Window&, Act act, const std::string& url) {
  last_frame_ = server_.queue("frame", op_of(act), url);
}

void ServedHarness::top_taps(Window& window, Act act, const std::string& url) {
  // The act's op goes as url2: on the next trusted click, the script's arm step runs act with url2
  // as its op and url as its url.
  last_top_ = server_.queue("top", "arm", url, op_of(act));
  ASSERT_TRUE(run_until([&] { return server_.acted("top") >= last_top_; }));
  // 420, 260 lies right of and below the 200 by 150 frame, so the click lands on the top document;
  // 100, 75 below is the frame's centre.
  click(window, 420, 260);
}

void ServedHarness::frame_taps(Window& window, Act act, const std::string& url) {
  last_frame_ = server_.queue("frame", "arm", url, op_of(act));
  ASSERT_TRUE(run_until([&] { return server_.acted("frame") >= last_frame_; }));
  click(window, 100, 75);
}

void ServedHarness::top_navigates_twice(Window&, const std::string& first, const std::string& second) {
  last_top_ = server_.queue("top", "nav2", first, second);
}

Report ServedHarness::report(Window&) {
  // The frame first: what it did has reached the web view before the top
  // document's report (acted on, then one more poll).
  EXPECT_TRUE(run_until([&] { return server_.acted("frame") >= last_frame_; }));
  // The top navigates to an orvex-contract URL carrying this seq, so the prefix picks out this
  // report and not an earlier one.
  const int seq = server_.queue("top", "report", "");
  const std::string prefix = "orvex-contract:report?seq=" + std::to_string(seq) + "&";
  std::string found;
  EXPECT_TRUE(run_until([&] {
    // All asked URLs are scanned on each pass, and the last match wins.
    for (const auto& url : decisions_->asked) {
      if (url.rfind(prefix, 0) == 0) found = url;
    }
    return !found.empty();
  })) << "no report from the page";
  Report report;
  report.document = value_of(found, "document");
  // A missing field parses as empty, so atoi gives 0 and focused is false.
  report.init_runs = std::atoi(value_of(found, "init").c_str());
  report.frame_init_runs = std::atoi(value_of(found, "frame").c_str());
  report.evaluated = std::atoi(value_of(found, "evaluated").c_str());
  report.focused = value_of(found, "focused") == "1";
  return report;
}

}  // namespace orvex::contract
