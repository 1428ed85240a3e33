/*
 * Tests the update endpoint helpers: placeholder filling and percent-encoding for endpoint URLs,
 * which URLs may be requested, scheme reading, HTTP reason phrases, strict Content-Length parsing,
 * and that the built-in updater settings build an Updater. Each free function is checked with a
 * case table; the last test uses do-nothing Http and Installer stubs.
 */
#include <gtest/gtest.h>

#include "core/update/endpoint.h"
#include "core/update/http_reason.h"
#include "core/update/minisign.h"
#include "core/update/updater.h"

namespace orvex::update {
namespace {

TEST(Endpoint, FillsPlaceholdersEncodedFormsFirst) {
  // current_version holds a '+' and a space, so its encoded form shows in the URLs as %2B and %20.
  const EndpointValues values{"1.2.3-rc.1+build 7", "windows", "x86_64", "nsis"};
  struct Case {
    const char* endpoint;
    const char* url;
  };
  const Case cases[] = {
      {"https://h/latest.json", "https://h/latest.json"},
      {"https://h/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}",
       "https://h/windows/x86_64/1.2.3-rc.1%2Bbuild%207?b=nsis"},
      {"https://h/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D/%7B%7Bbundle_type%7D%7D",
       "https://h/windows-x86_64/1.2.3-rc.1%2Bbuild%207/nsis"},
      {"https://h/{{target}}/%7B%7Btarget%7D%7D", "https://h/windows/windows"},
      // The encoded forms go first, so an encoded brace left over by them
      // can never join a later plain replacement.
      {"https://h/{{%7B%7Barch%7D%7D}}", "https://h/{{x86_64}}"},
      {"https://h/{{unknown}}", "https://h/{{unknown}}"},
  };
  for (const auto& [endpoint, url] : cases)
    EXPECT_EQ(fill_endpoint_placeholders(endpoint, values), url) << endpoint;
}

TEST(Endpoint, PercentEncodesAllButUnreservedCharacters) {
  EXPECT_EQ(percent_encode("4.11.13"), "4.11.13");
  EXPECT_EQ(percent_encode("a-b_c~d.e"), "a-b_c~d.e");
  // Each UTF-8 byte of the accented letter is encoded on its own in upper-case hex, and '%' itself
  // becomes %25.
  EXPECT_EQ(percent_encode("1+2 /?#%\xC3\xA9"), "1%2B2%20%2F%3F%23%25%C3%A9");
}

TEST(Endpoint, TellsRequestableHttpsUrls) {
  struct Case {
    const char* url;
    bool requestable;
  };
  // Accepted: any case of the scheme, an IP host with a port, bracketed IPv6, user info. Rejected:
  // other schemes, a missing or empty host, a port with non-digits, spaces or control characters,
  // an unclosed bracket.
  const Case cases[] = {
      {"https://example.org/latest.json", true},
      {"HTTPS://example.org", true},
      {"https://127.0.0.1:8443/x", true},
      {"https://[::1]:8443/x", true},
      {"https://user@host/x", true},
      {"http://example.org/latest.json", false},
      {"ftp://example.org/", false},
      {"https:/example.org", false},
      {"https://", false},
      {"https://:443/x", false},
      {"https://host:44a/x", false},
      {"https://ho st/x", false},
      {"https://host/x\n", false},
      {"https://[::1/x", false},
      {"example.org/latest.json", false},
      {"", false},
  };
  for (const auto& [url, requestable] : cases) EXPECT_EQ(is_requestable_https_url(url), requestable) << url;
}

TEST(Endpoint, ReadsTheScheme) {
  EXPECT_EQ(url_scheme("HTTPS://x"), "https");
  EXPECT_EQ(url_scheme("orvex-update:go"), "orvex-update");
  // A scheme needs text before the colon and must start with a letter; the result is lower-cased.
  EXPECT_EQ(url_scheme("//x"), std::nullopt);
  EXPECT_EQ(url_scheme("1http://x"), std::nullopt);
  EXPECT_EQ(url_scheme("noscheme"), std::nullopt);
}

TEST(HttpReason, StandardPhrasesAndUnknownCodes) {
  struct Case {
    int status;
    const char* phrase;
  };
  const Case cases[] = {{200, "OK"},
                        {204, "No Content"},
                        {301, "Moved Permanently"},
                        {403, "Forbidden"},
                        {404, "Not Found"},
                        {418, "I'm a teapot"},
                        {500, "Internal Server Error"},
                        {503, "Service Unavailable"},
                        {299, "<unknown status code>"},
                        {599, "<unknown status code>"},
                        {0, "<unknown status code>"}};
  for (const auto& [status, phrase] : cases) EXPECT_EQ(http_reason_phrase(status), phrase) << status;
}

TEST(ContentLength, OnlyPlainDecimalNumbers) {
  struct Case {
    const char* value;
    std::optional<std::uint64_t> length;
  };
  const Case cases[] = {{"0", 0},
                        {"52428800", 52428800},
                        {"0012", 12},
                        {"18446744073709551615", UINT64_MAX},
                        {"18446744073709551616", std::nullopt},
                        {"", std::nullopt},
                        {"-1", std::nullopt},
                        {"+5", std::nullopt},
                        {"1e6", std::nullopt},
                        {" 5", std::nullopt},
                        {"5, 5", std::nullopt}};
  for (const auto& [value, length] : cases) EXPECT_EQ(plain_content_length(value), length) << value;
}

TEST(ShellConfiguration, TheBuiltInSettingsMakeAWorkingUpdater) {
  // Stubs that return empty outcomes; the test only builds an Updater and never checks for an
  // update.
  class NoHttp final : public Http {
   public:
    HttpOutcome get(const HttpRequest&, const HeadHandler&, const ChunkHandler&) override { return {}; }
  };
  class NoInstaller final : public Installer {
   public:
    InstallOutcome install(std::string_view) override { return {}; }
  };
  NoHttp http;
  NoInstaller installer;
  const UpdaterConfig config = shell_updater_config();
  const auto built = Updater::build(config, http, installer);
  EXPECT_TRUE(built.updater) << built.error;
  // The built-in public key must decode as a minisign key.
  const auto key = decode_minisign_public_key(config.public_key);
  EXPECT_TRUE(key.value) << key.error;
  ASSERT_EQ(config.endpoints.size(), 1u);
  EXPECT_EQ(config.target, "windows");
  EXPECT_EQ(config.arch, "x86_64");
  // The download cap is 512 MiB, 536870912 bytes.
  EXPECT_EQ(config.max_download_bytes, 512u * 1024 * 1024);
}

}  // namespace
}  // namespace orvex::update
