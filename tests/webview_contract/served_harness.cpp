#include "tests/webview_contract/served_harness.h"

#include <cstdlib>

namespace orvex::contract {
namespace {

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

}  // namespace

void ServedHarness::top_does(Window&, Act act, const std::string& url) {
  last_top_ = server_.queue("top", act == Act::kNavigate ? "nav" : "open", url);
}

void ServedHarness::frame_does(Window&, Act act, const std::string& url) {
  last_frame_ = server_.queue("frame", act == Act::kNavigate ? "nav" : "open", url);
}

void ServedHarness::top_navigates_twice(Window&, const std::string& first, const std::string& second) {
  last_top_ = server_.queue("top", "nav2", first, second);
}

Report ServedHarness::report(Window&) {
  // The frame first: what it did has reached the web view before the top
  // document's report (acted on, then one more poll).
  EXPECT_TRUE(run_until([&] { return server_.acted("frame") >= last_frame_; }));
  const int seq = server_.queue("top", "report", "");
  const std::string prefix = "orvex-contract:report?seq=" + std::to_string(seq) + "&";
  std::string found;
  EXPECT_TRUE(run_until([&] {
    for (const auto& url : decisions_->asked) {
      if (url.rfind(prefix, 0) == 0) found = url;
    }
    return !found.empty();
  })) << "no report from the page";
  Report report;
  report.document = value_of(found, "document");
  report.init_runs = std::atoi(value_of(found, "init").c_str());
  report.frame_init_runs = std::atoi(value_of(found, "frame").c_str());
  report.evaluated = std::atoi(value_of(found, "evaluated").c_str());
  report.focused = value_of(found, "focused") == "1";
  return report;
}

}  // namespace orvex::contract
