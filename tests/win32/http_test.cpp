// The WinHTTP adapter against the loopback HTTPS test server (started by the
// Wine test run on the Linux side):
//   ORVEX_TEST_HTTPS            https://127.0.0.1:<port>, its authority trusted
//   ORVEX_TEST_HTTPS_MISNAMED   a server whose certificate names another host,
//                               from the same trusted authority
//   ORVEX_TEST_HTTPS_UNTRUSTED  a server whose authority is not trusted
//   ORVEX_TEST_HTTPS_LOG        the first server's request log (one JSON
//                               object per request, headers in lower case)
// Each server serves files/a.bin (300000 × "a") and files/b.bin ("b").
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/win32/winhttp_http.h"

namespace orvex::win32 {
namespace {

std::optional<std::string> server(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

struct Fetched {
  HttpOutcome outcome;
  std::string body;
  int chunks = 0;
};

Fetched fetch(Http& http, const std::string& url, std::vector<HttpHeader> headers = {}) {
  Fetched fetched;
  fetched.outcome = http.get(
      HttpRequest{url, std::move(headers)}, [](const HttpResponseHead&) { return true; },
      [&fetched](std::string_view chunk) {
        fetched.body.append(chunk);
        ++fetched.chunks;
        return true;
      });
  return fetched;
}

class WinHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto base = server("ORVEX_TEST_HTTPS");
    if (!base) GTEST_SKIP() << "ORVEX_TEST_HTTPS is not set: no loopback HTTPS server for this run";
    base_ = *base;
  }
  std::string url(const std::string& path) const { return base_ + path; }
  std::string base_;
};

TEST_F(WinHttpTest, StreamsTheBodyWithStatusAndLength) {
  WinHttpHttp http;
  const std::string a(300000, 'a');
  const auto plain = fetch(http, url("/files/a.bin"));
  ASSERT_TRUE(plain.outcome.completed) << plain.outcome.error;
  ASSERT_TRUE(plain.outcome.head);
  EXPECT_EQ(plain.outcome.head->status, 200);
  EXPECT_EQ(plain.outcome.head->reason, "OK");
  EXPECT_EQ(plain.outcome.head->content_length, "300000");
  EXPECT_TRUE(plain.body == a) << plain.body.size() << " bytes";
  EXPECT_GT(plain.chunks, 1);

  const auto chunked = fetch(http, url("/files/a.bin?chunked=1"));
  ASSERT_TRUE(chunked.outcome.completed) << chunked.outcome.error;
  EXPECT_EQ(chunked.outcome.head->content_length, std::nullopt);
  EXPECT_TRUE(chunked.body == a) << chunked.body.size() << " bytes";

  const auto missing = fetch(http, url("/status/404"));
  ASSERT_TRUE(missing.outcome.head) << missing.outcome.error;
  EXPECT_EQ(missing.outcome.head->status, 404);
  EXPECT_EQ(missing.outcome.head->reason, "Not Found");

  const auto no_content = fetch(http, url("/status/204"));
  ASSERT_TRUE(no_content.outcome.completed) << no_content.outcome.error;
  EXPECT_EQ(no_content.outcome.head->status, 204);
  EXPECT_TRUE(no_content.body.empty());
}

TEST_F(WinHttpTest, SendsTheRequestHeadersInPlaceOfItsOwn) {
  const auto log_file = server("ORVEX_TEST_HTTPS_LOG");
  ASSERT_TRUE(log_file) << "the run gives the request log";
  WinHttpHttp http;
  const auto fetched =
      fetch(http, url("/files/b.bin?headers=1"), {{"X-Test", "1"}, {"User-Agent", "orvex-updater/9.9.9"}});
  ASSERT_TRUE(fetched.outcome.completed) << fetched.outcome.error;
  std::ifstream log(*log_file);
  std::string line;
  std::string request;
  while (std::getline(log, line)) {
    if (line.find("\"/files/b.bin\"") != std::string::npos && line.find("\"x-test\"") != std::string::npos)
      request = line;
  }
  EXPECT_NE(request.find("\"x-test\":\"1\""), std::string::npos) << request;
  EXPECT_NE(request.find("\"user-agent\":\"orvex-updater/9.9.9\""), std::string::npos) << request;

  const auto broken = fetch(http, url("/files/b.bin"), {{"X-Test", "1\r\nX-Other: 2"}});
  EXPECT_FALSE(broken.outcome.completed);
  EXPECT_FALSE(broken.outcome.error.empty());
}

TEST_F(WinHttpTest, FollowsRedirectsAndReportsTheFinalHead) {
  WinHttpHttp http;
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {
      {"absolute", url("/redirect?to=") + url("/files/b.bin")},
      {"from the root", url("/redirect?to=/files/b.bin")},
      {"relative", url("/redirect?to=files/b.bin")},
      {"twice", url("/redirect?to=") + url("/redirect?to=/files/b.bin")},
  };
  for (const auto& c : cases) {
    const auto fetched = fetch(http, c.url);
    ASSERT_TRUE(fetched.outcome.completed) << c.name << ": " << fetched.outcome.error;
    EXPECT_EQ(fetched.outcome.head->status, 200) << c.name;
    EXPECT_EQ(fetched.outcome.head->content_length, "1") << c.name;
    EXPECT_EQ(fetched.body, "b") << c.name;
  }
  WinHttpOptions one_hop;
  one_hop.max_redirects = 1;
  WinHttpHttp limited(one_hop);
  const auto too_many = fetch(limited, url("/redirect?to=") + url("/redirect?to=/files/b.bin"));
  EXPECT_FALSE(too_many.outcome.completed);
  EXPECT_NE(too_many.outcome.error.find("redirects"), std::string::npos) << too_many.outcome.error;
  EXPECT_TRUE(too_many.body.empty());
}

TEST_F(WinHttpTest, AHandlerStopsTheTransfer) {
  WinHttpHttp http;
  std::uint64_t received = 0;
  const auto outcome = http.get(
      HttpRequest{url("/endless"), {}}, [](const HttpResponseHead&) { return true; },
      [&received](std::string_view chunk) {
        received += chunk.size();
        return received < 1000000;
      });
  EXPECT_FALSE(outcome.completed);
  EXPECT_TRUE(outcome.stopped_by_handler);
  EXPECT_TRUE(outcome.error.empty()) << outcome.error;
  EXPECT_GE(received, 1000000u);

  bool body_seen = false;
  const auto refused = http.get(
      HttpRequest{url("/endless"), {}}, [](const HttpResponseHead& head) { return head.status == 201; },
      [&body_seen](std::string_view) { return body_seen = true; });
  EXPECT_TRUE(refused.stopped_by_handler);
  EXPECT_FALSE(body_seen);
  ASSERT_TRUE(refused.head);
  EXPECT_EQ(refused.head->status, 200);
}

TEST_F(WinHttpTest, CertificatesAndHostNamesAreAlwaysVerified) {
  const auto misnamed = server("ORVEX_TEST_HTTPS_MISNAMED");
  const auto untrusted = server("ORVEX_TEST_HTTPS_UNTRUSTED");
  ASSERT_TRUE(misnamed && untrusted) << "the run gives the misnamed and untrusted servers too";
  WinHttpHttp http;
  for (const std::string& address : {*untrusted + "/files/b.bin", *misnamed + "/files/b.bin"}) {
    const auto fetched = fetch(http, address);
    EXPECT_FALSE(fetched.outcome.completed) << address;
    EXPECT_FALSE(fetched.outcome.head) << address;
    EXPECT_FALSE(fetched.outcome.error.empty()) << address;
    EXPECT_TRUE(fetched.body.empty()) << address;
  }
  // The trusted one answers through the same client.
  EXPECT_TRUE(fetch(http, url("/files/b.bin")).outcome.completed);
}

TEST_F(WinHttpTest, OnlyHttpsIsSpokenAndRedirectsCannotLeaveIt) {
  WinHttpHttp http;
  const std::string plain = "http" + base_.substr(5) + "/files/b.bin";
  for (const std::string& address : {plain, url("/redirect?to=") + plain}) {
    const auto fetched = fetch(http, address);
    EXPECT_FALSE(fetched.outcome.completed) << address;
    EXPECT_NE(fetched.outcome.error.find("only https"), std::string::npos) << fetched.outcome.error;
    EXPECT_TRUE(fetched.body.empty()) << address;
  }
}

TEST_F(WinHttpTest, AStalledServerIsAbandoned) {
  WinHttpOptions options;
  options.receive_timeout = std::chrono::seconds(1);
  WinHttpHttp http(options);
  const auto fetched = fetch(http, url("/stall"));
  EXPECT_FALSE(fetched.outcome.completed);
  EXPECT_FALSE(fetched.outcome.head);
  EXPECT_NE(fetched.outcome.error.find("in time"), std::string::npos) << fetched.outcome.error;
}

}  // namespace
}  // namespace orvex::win32
