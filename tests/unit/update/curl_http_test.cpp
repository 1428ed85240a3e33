/*
 * Drives CurlHttp against a local HTTPS server signed by its own test authority: streaming bodies
 * to a chunk handler, reporting the response head, stopping when a handler refuses, rejecting
 * unverified peers and plain HTTP, and abandoning a stalled server. Each test builds a CurlHttp
 * from CurlHttpOptions naming the CA file to trust. get takes a request, a head handler called
 * before any body and a chunk handler per piece of body, and returns an outcome holding completed,
 * the head, stopped_by_handler and error text. The fixture serves files from the files folder
 * under its server directory and records each request it receives.
 */
#include <gtest/gtest.h>

#include "platform/posix/curl_http.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/update/update_test_tools.h"

namespace orvex::posix {
namespace {

// Everything one fetch produced: the outcome, the body joined back together and the number of
// pieces it came in.
struct Fetched {
  HttpOutcome outcome;
  std::string body;
  int chunks = 0;
};

// Accepts any head and keeps every chunk, so only the server or the transport can end a transfer
// early.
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

class CurlHttpTest : public testing::Test {
 protected:
  CurlHttpTest()
      : certificates_(test::make_certificates(dir_.path() + "/tls", "IP:127.0.0.1")),
        server_(dir_.path() + "/server", certificates_) {}

  test::TempDir dir_;
  test::TestCertificates certificates_;
  test::LoopbackHttpsServer server_;
};

TEST_F(CurlHttpTest, StreamsTheBodyWithStatusAndLength) {
  test::write_file(dir_.path() + "/server/files/a.bin", std::string(300000, 'a'));
  CurlHttp http(CurlHttpOptions{certificates_.ca_file});
  const auto plain = fetch(http, server_.url("/files/a.bin"), {{"X-Test", "1"}});
  ASSERT_TRUE(plain.outcome.completed) << plain.outcome.error;
  ASSERT_TRUE(plain.outcome.head);
  EXPECT_EQ(plain.outcome.head->status, 200);
  EXPECT_EQ(plain.outcome.head->reason, "OK");
  EXPECT_EQ(plain.outcome.head->content_length, "300000");
  EXPECT_EQ(plain.body, std::string(300000, 'a'));
  // 300000 bytes arrive in more than one piece, so the body really is streamed rather than handed
  // over at once.
  EXPECT_GT(plain.chunks, 1);

  const auto chunked = fetch(http, server_.url("/files/a.bin?chunked=1"));
  ASSERT_TRUE(chunked.outcome.completed) << chunked.outcome.error;
  // With chunked transfer the head has no length to report.
  EXPECT_EQ(chunked.outcome.head->content_length, std::nullopt);
  EXPECT_EQ(chunked.body, plain.body);

  const auto missing = fetch(http, server_.url("/status/404"));
  // A 404 still yields a head carrying its status and reason.
  ASSERT_TRUE(missing.outcome.head);
  EXPECT_EQ(missing.outcome.head->status, 404);
  EXPECT_EQ(missing.outcome.head->reason, "Not Found");

  const auto no_content = fetch(http, server_.url("/status/204"));
  // A response with no body still completes.
  ASSERT_TRUE(no_content.outcome.completed);
  EXPECT_EQ(no_content.outcome.head->status, 204);

  // Redirects are followed; the head is the final response's.
  const auto redirected = fetch(http, server_.url("/redirect?to=") + server_.url("/files/a.bin"));
  ASSERT_TRUE(redirected.outcome.completed) << redirected.outcome.error;
  EXPECT_EQ(redirected.outcome.head->status, 200);
  EXPECT_EQ(redirected.outcome.head->content_length, "300000");
  EXPECT_EQ(redirected.body, plain.body);

  const auto log = server_.request_log();
  ASSERT_FALSE(log.empty());
  // Sent headers reach the server; its log holds the name in lower case.
  EXPECT_EQ(nlohmann::json::parse(log[0])["headers"]["x-test"], "1");
}

TEST_F(CurlHttpTest, AHandlerStopsTheTransfer) {
  CurlHttp http(CurlHttpOptions{certificates_.ca_file});
  std::uint64_t received = 0;
  const auto outcome = http.get(
      HttpRequest{server_.url("/endless"), {}}, [](const HttpResponseHead&) { return true; },
      [&received](std::string_view chunk) {
        received += chunk.size();
        // Refuses once a million bytes are counted; the count is added before the check, so it
        // ends at or above the limit.
        return received < 1000000;
      });
  EXPECT_FALSE(outcome.completed);
  EXPECT_TRUE(outcome.stopped_by_handler);
  // Stopping by a handler is not an error: the error text stays empty.
  EXPECT_TRUE(outcome.error.empty()) << outcome.error;
  EXPECT_GE(received, 1000000u);

  bool body_seen = false;
  const auto refused = http.get(
      HttpRequest{server_.url("/endless"), {}},
      [](const HttpResponseHead& head) { return head.status == 201; },
      [&body_seen](std::string_view) { return body_seen = true; });
  EXPECT_TRUE(refused.stopped_by_handler);
  EXPECT_FALSE(body_seen);
  ASSERT_TRUE(refused.head);
  EXPECT_EQ(refused.head->status, 200);
}

TEST_F(CurlHttpTest, CertificatesAndHostNamesAreAlwaysVerified) {
  // A second server whose certificate names another host.
  const auto other_name = test::make_certificates(dir_.path() + "/tls-other", "DNS:update.invalid");
  test::LoopbackHttpsServer misnamed(dir_.path() + "/misnamed", other_name);
  test::write_file(dir_.path() + "/server/files/a.bin", "a");
  test::write_file(dir_.path() + "/misnamed/files/a.bin", "a");
  struct Case {
    const char* name;
    std::optional<std::string> ca_file;
    std::string url;
  };
  // Each case misses one link: no authority given, the wrong authority, or the right authority for
  // a certificate naming another host.
  const Case cases[] = {
      {"authority not trusted", std::nullopt, server_.url("/files/a.bin")},
      {"another authority trusted", other_name.ca_file, server_.url("/files/a.bin")},
      {"certificate for another name", other_name.ca_file, misnamed.url("/files/a.bin")},
  };
  for (const auto& c : cases) {
    CurlHttp http(CurlHttpOptions{c.ca_file});
    const auto fetched = fetch(http, c.url);
    // Each failure comes before any head or body and carries error text.
    EXPECT_FALSE(fetched.outcome.completed) << c.name;
    EXPECT_FALSE(fetched.outcome.head) << c.name;
    EXPECT_FALSE(fetched.outcome.error.empty()) << c.name;
    EXPECT_TRUE(fetched.body.empty()) << c.name;
  }
  // The same requests pass with the right authority.
  CurlHttp trusting(CurlHttpOptions{certificates_.ca_file});
  EXPECT_TRUE(fetch(trusting, server_.url("/files/a.bin")).outcome.completed);
}

TEST_F(CurlHttpTest, OnlyHttpsIsSpokenAndRedirectsCannotLeaveIt) {
  test::write_file(dir_.path() + "/server/files/a.bin", "a");
  CurlHttp http(CurlHttpOptions{certificates_.ca_file});
  // Plain http to the HTTPS server's own port must fail, both directly and when reached through a
  // redirect.
  const std::string plain = "http://127.0.0.1:" + std::to_string(server_.port()) + "/files/a.bin";
  for (const std::string& url : {plain, server_.url("/redirect?to=") + plain}) {
    const auto fetched = fetch(http, url);
    EXPECT_FALSE(fetched.outcome.completed) << url;
    EXPECT_FALSE(fetched.outcome.error.empty()) << url;
    EXPECT_TRUE(fetched.body.empty()) << url;
  }
}

TEST_F(CurlHttpTest, AStalledServerIsAbandoned) {
  CurlHttpOptions options{certificates_.ca_file};
  // One second of too-low speed is enough to abandon /stall and keeps the test short; the error
  // text must mention being too slow.
  options.low_speed_time = std::chrono::seconds(1);
  CurlHttp http(options);
  const auto fetched = fetch(http, server_.url("/stall"));
  EXPECT_FALSE(fetched.outcome.completed);
  EXPECT_FALSE(fetched.outcome.head);
  EXPECT_NE(fetched.outcome.error.find("too slow"), std::string::npos) << fetched.outcome.error;
}

}  // namespace
}  // namespace orvex::posix
