// Non-ASCII hosts: what the core hands to the Idna port and what it does
// with the answer, and the real libidn2 conversion end to end.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/idna.h"
#include "core/url/url.h"
#include "platform/posix/idn2_idna.h"

namespace orvex {
namespace {

// Answers from a table and records every domain it was asked about.
class TableIdna final : public Idna {
 public:
  explicit TableIdna(std::map<std::string, std::optional<std::string>> answers)
      : answers_(std::move(answers)) {}
  std::optional<std::string> to_ascii(std::string_view utf8_domain) const override {
    asked_.emplace_back(utf8_domain);
    const auto found = answers_.find(std::string(utf8_domain));
    return found == answers_.end() ? std::nullopt : found->second;
  }
  const std::vector<std::string>& asked() const { return asked_; }

 private:
  std::map<std::string, std::optional<std::string>> answers_;
  mutable std::vector<std::string> asked_;
};

TEST(Idna, NonAsciiHostsFailWithoutAPort) {
  for (const char* input : {"http://m\xC3\xBCnchen.de/", "http://%C3%BC.com/", "https://\xE4\xBE\x8B.jp/x",
                            "file://\xC3\xBC/x", "http://\xC2\xAD/", "http://%FF.com/"}) {
    SCOPED_TRACE(input);
    EXPECT_FALSE(parse_url(input).has_value());
  }
}

struct PortCase {
  const char* input;
  const char* asked;  // what the port must receive
  std::optional<std::string> answer;
  std::optional<std::string> href;  // nothing: the parse fails
};

TEST(Idna, CoreHandsTheDecodedDomainToThePortAndChecksTheAnswer) {
  const PortCase cases[] = {
      // The port gets the percent-decoded text as written: mapping (case
      // folding and the like) is the conversion's job.
      {"http://B\xC3\xBC"
       "cher.Example/",
       "B\xC3\xBC"
       "cher.Example",
       "xn--bcher-kva.example", "http://xn--bcher-kva.example/"},
      {"http://%C3%BC.com/", "\xC3\xBC.com", "xn--tda.com", "http://xn--tda.com/"},
      {"http://%ff.com/", "\xEF\xBF\xBD.com", std::nullopt, std::nullopt},
      {"file://\xC3\xBC/x", "\xC3\xBC", "xn--tda", "file://xn--tda/x"},
      {"http://u:p@\xC3\xBC:81/p?q#f", "\xC3\xBC", "xn--tda", "http://u:p@xn--tda:81/p?q#f"},
      // The answer is lower-cased and then read like any ASCII host.
      {"http://\xC3\xBC/", "\xC3\xBC", "XN--TDA", "http://xn--tda/"},
      {"http://\xEF\xBC\x90x7f.1/", "\xEF\xBC\x90x7f.1", "0x7f.1", "http://127.0.0.1/"},
      {"http://\xC3\xBC.1.2.3.4/", "\xC3\xBC.1.2.3.4", "xn--tda.1.2.3.4", std::nullopt},
      {"http://\xC3\xBC/", "\xC3\xBC", "", std::nullopt},
      {"http://\xC3\xBC/", "\xC3\xBC", "a b", std::nullopt},
      {"http://\xC3\xBC/", "\xC3\xBC", "a%b", std::nullopt},
      {"http://\xC3\xBC/", "\xC3\xBC", "\xC3\xBC", std::nullopt},
      {"http://\xC3\xBC/", "\xC3\xBC", "xn--", std::nullopt},
      {"http://\xC3\xBC/", "\xC3\xBC", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    TableIdna idna({{c.asked, c.answer}});
    const auto url = parse_url(c.input, nullptr, &idna);
    EXPECT_EQ(idna.asked(), std::vector<std::string>{c.asked});
    ASSERT_EQ(url.has_value(), c.href.has_value()) << (url ? url->href() : "failure");
    if (url) {
      EXPECT_EQ(url->href(), *c.href);
    }
  }
}

TEST(Idna, AsciiAndOpaqueHostsNeverReachThePort) {
  const char* const inputs[] = {
      "http://example.com/", "http://EXAMPLE.com/",        "http://xn--abc-.com/",
      "http://%41.com/",     "http://127.0.0.1/",          "http://[::1]/",
      "sc://\xC3\xBC/",      "orvex-home:r\xC3\xA9tour",   "http://a/\xC3\xBC?\xC3\xBC#\xC3\xBC",
      "http://\xC3\xBC@a/",  "mailto:\xC3\xBC@\xC3\xBC.de"};
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    TableIdna idna({});
    EXPECT_TRUE(parse_url(input, nullptr, &idna).has_value());
    EXPECT_TRUE(idna.asked().empty());
  }
}

// An "xn--" label is decoded and converted back: a label holding characters
// the conversion maps to others is no host name (the URL Standard refuses
// it); one the conversion refuses outright is kept, since its rules are
// stricter than the standard's.
TEST(Idna, ALabelsMustConvertBackToThemselves) {
  // xn--nxasmq6bscreen decodes to these Greek compatibility symbols, which
  // the conversion maps to ordinary letters.
  const std::string symbols =
      "\xCF\x94\xCE\xB2\xCF\x8C\xCF\x8F\xCF\x92\xCE\xBB\xCE\xBF\xCF\x8F\xCF\x83\xCF\x92\xCF\x91";
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    bool parses;
  };
  const Case cases[] = {
      {"mapped to another label", "xn--nxasmq6b", false},
      {"mapped to another label, upper case", "XN--NXASMQ6B", false},
      {"converts back to itself", "xn--nxasmq6bscreen", true},
      {"converts back to itself, upper case", "XN--NXASMQ6BSCREEN", true},
      {"refused by the conversion", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableIdna idna({{symbols, c.answer}});
    EXPECT_EQ(parse_url("http://XN--nxasmq6bscreen/", nullptr, &idna).has_value(), c.parses);
    EXPECT_EQ(idna.asked(), std::vector<std::string>{symbols});
  }
  // Labels that decode to ASCII only, and other labels, are not asked about.
  TableIdna none({});
  EXPECT_TRUE(parse_url("http://xn--abc-.example/", nullptr, &none).has_value());
  EXPECT_TRUE(none.asked().empty());
}

TEST(Idna, Libidn2RefusesALabelsOfMappedCharacters) {
  const posix::Idn2Idna idna;
  const std::pair<const char*, const char*> cases[] = {
      {"http://xn--nxasmq6bscreen/", nullptr},                     // Node agrees
      {"http://www.xn--nxasmq6bscreen.example/", nullptr},         // Node agrees
      {"http://xn--nxasmq6b.com/", "http://xn--nxasmq6b.com/"},    // Node agrees
      {"http://XN--MNCHEN-3YA.de/", "http://xn--mnchen-3ya.de/"},  // Node agrees
      {"http://xn--ls8h.la/", "http://xn--ls8h.la/"},              // Node agrees
      {"http://xn--zca.com/", "http://xn--zca.com/"},              // Node agrees
  };
  for (const auto& [input, href] : cases) {
    SCOPED_TRACE(input);
    const auto url = parse_url(input, nullptr, &idna);
    ASSERT_EQ(url.has_value(), href != nullptr) << (url ? url->href() : "failure");
    if (url) {
      EXPECT_EQ(url->href(), href);
    }
  }
}

struct Idn2Case {
  const char* input;
  const char* href;  // nullptr: the parse fails
};

// Results checked by hand against libidn2 2.3 (IDNA2008, UTS 46 mapping,
// non-transitional). Where Node's URL (UTS 46) agrees, the line says so.
TEST(Idna, Libidn2ConvertsInternationalHosts) {
  const Idn2Case cases[] = {
      {"http://m\xC3\xBCnchen.de/", "http://xn--mnchen-3ya.de/"},  // Node agrees
      {"HTTP://\xC3\x9C"
       "BER.DE/",
       "http://xn--ber-goa.de/"},  // Node agrees
      {"http://B\xC3\xBC"
       "cher.EXAMPLE/x",
       "http://xn--bcher-kva.example/x"},                                        // Node agrees
      {"http://fa\xC3\x9F.de/", "http://xn--fa-hia.de/"},                        // Node agrees
      {"http://\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/",  // Node agrees
       "http://xn--r8jz45g.xn--zckzah/"},
      {"http://%C3%BC.com/", "http://xn--tda.com/"},                                // Node agrees
      {"http://\xC3\xBC.com./", "http://xn--tda.com./"},                            // Node agrees
      {"http://x\xE3\x80\x82\xC3\xBC/", "http://x.xn--tda/"},                       // Node agrees
      {"http://\xEF\xBD\x85\xEF\xBD\x98.com/", "http://ex.com/"},                   // Node agrees
      {"http://\xEF\xBC\x90x7f.1/", "http://127.0.0.1/"},                           // Node agrees
      {"http://a\xC2\xAD\xC3\xBC/", "http://xn--a-eha/"},                           // Node agrees
      {"http://u:p@\xC3\xBC.com:8080/p?q#f", "http://u:p@xn--tda.com:8080/p?q#f"},  // Node agrees
      {"file://\xC3\xBC/x", "file://xn--tda/x"},                                    // Node agrees
      {"ws://\xC3\xBC.de:80/", "ws://xn--tda.de/"},                                 // Node agrees
      {"http://\xC3\xBC.1.2.3.4/", nullptr},                                        // Node agrees
      {"http://\xC2\xAD/", nullptr},                                                // Node agrees
      {"http://\xC3\xBC\xE2\x80\x8D/", nullptr},                                    // Node agrees
      {"http://\xC3\xBC.a%20b/", nullptr},                                          // Node agrees
      {"http://\xC3\xBC%00/", nullptr},                                             // Node agrees
      {"http://\xFF.com/", nullptr},                                                // Node agrees
      // IDNA2008 refuses what UTS 46 accepts: Node gives xn--n3h.net and
      // xn----dha.com here.
      {"http://\xE2\x98\x83.net/", nullptr},
      {"http://\xC3\xBC-.com/", nullptr},
  };
  const posix::Idn2Idna idna;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = parse_url(c.input, nullptr, &idna);
    ASSERT_EQ(url.has_value(), c.href != nullptr) << (url ? url->href() : "failure");
    if (url) {
      EXPECT_EQ(url->href(), c.href);
    }
  }
}

}  // namespace
}  // namespace orvex
