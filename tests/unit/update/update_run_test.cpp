/*
 * End-to-end tests of an update run against the local HTTPS test server that UpdateWorld provides.
 * A run asks the configured endpoints for a release manifest, downloads the offered file, checks
 * its minisign signature and hands it to an installer. Each phase is reported as a JSON record and
 * failures as log lines. The tests read back records, log lines, files in the temporary folder,
 * launches, exit codes and the server's request log. Server paths select the behaviour: /files/
 * serves published files, /status/N answers with that status, and /trickle and /endless stream
 * slowly or without end. world.clear() separates cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/update/run_bounds.h"
#include "tests/unit/update/update_world.h"

namespace orvex::update {
namespace {

using test::UpdateWorld;

constexpr std::uint64_t kMiB = 1024 * 1024;

// Fills size bytes with (i*131+7) mod 251, so byte 2 is 269 mod 251 = 18, then overwrites the
// first two with MZ. size must be at least 2.
std::string installer_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  return bytes;
}

TEST(UpdateRun, GoodDownloadIsHandedToTheInstaller) {
  UpdateWorld world;
  // 3 MiB + 123 = 3145851 bytes, large enough to span several downloading records.
  const std::string payload = installer_bytes(3 * kMiB + 123);
  const std::string signature =
      world.publish_signed("Orvex_9.0.0_x64-setup.exe", payload, /*legacy=*/false,
                           UpdateWorld::release_comment("Orvex_9.0.0_x64-setup.exe", "9.0.0"));
  world.publish("latest.json",
                UpdateWorld::manifest("v9.0.0", world.url("/files/Orvex_9.0.0_x64-setup.exe"), signature));
  world.run_install();

  const auto records = world.records();
  ASSERT_GE(records.size(), 4u) << testing::PrintToString(world.record_texts());
  EXPECT_EQ(records.front().dump(), R"({"phase":"checking"})");
  // The first downloading record's received count depends on how the body arrived, so it is read
  // back from the record. Only the key order and the total, the payload size, are fixed.
  EXPECT_EQ(records[1].dump(), R"({"phase":"downloading","received":)" +
                                   std::to_string(records[1]["received"].get<std::uint64_t>()) +
                                   R"(,"total":)" + std::to_string(payload.size()) + "}");
  // The last downloading record, just before installing, reports every byte received.
  EXPECT_EQ(records[records.size() - 2]["received"], payload.size());
  // The shell exits inside the install step: "installing" is the last record.
  EXPECT_EQ(records.back().dump(), R"({"phase":"installing"})");
  for (std::size_t i = 1; i + 1 < records.size(); ++i) EXPECT_EQ(records[i]["phase"], "downloading");

  // A successful hand-off logs only its start; nothing follows.
  EXPECT_EQ(world.log_lines(), (std::vector<std::string>{"update installing v9.0.0"}));
  const auto written = world.temp_files();
  ASSERT_EQ(written.size(), 1u);
  const std::string installer = world.temp_folder() + "/" + written[0];
  EXPECT_EQ(test::read_file(installer), payload);
  ASSERT_EQ(world.opener().launches().size(), 1u);
  EXPECT_EQ(world.opener().launches()[0].program, installer);
  EXPECT_EQ(world.opener().launches()[0].arguments,
            (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", "--autostart"}));
  // The default installer launches the downloaded file and the shell exits with 0, with no
  // in-place restart.
  EXPECT_EQ(world.exit_codes(), (std::vector<int>{0}));
  EXPECT_EQ(world.restarts(), 0);

  // What went over the wire: the manifest asked for as JSON, the download
  // as bytes, both with the updater's own User-Agent.
  const auto requests = world.server().request_log();
  // Exactly one manifest request and one download request; nothing is retried.
  ASSERT_EQ(requests.size(), 2u);
  const auto manifest_request = nlohmann::json::parse(requests[0]);
  const auto download_request = nlohmann::json::parse(requests[1]);
  EXPECT_EQ(manifest_request["path"], "/files/latest.json");
  EXPECT_EQ(manifest_request["headers"]["accept"], "application/json");
  // The User-Agent carries 4.11.13, the same number the up-to-date cases below treat as the
  // running version.
  EXPECT_EQ(manifest_request["headers"]["user-agent"], "orvex-updater/4.11.13");
  EXPECT_EQ(download_request["headers"]["accept"], "application/octet-stream");
  EXPECT_EQ(download_request["headers"]["user-agent"], "orvex-updater/4.11.13");
}

TEST(UpdateRun, InstalledInPlaceRestarts) {
  // An installer that returns kInstalled takes the restart path instead of exit: a restarting
  // record and log line follow installing, and the restart count becomes one.
  class InPlaceInstaller final : public Installer {
   public:
    InstallOutcome install(std::string_view bytes) override {
      installed = std::string(bytes);
      return {InstallStatus::kInstalled, {}};
    }
    std::string installed;
  };
  UpdateWorld world;
  InPlaceInstaller in_place;
  world.use_installer(&in_place);
  const std::string payload = installer_bytes(1000);
  const std::string signature = world.publish_signed("setup.exe", payload, /*legacy=*/true);
  world.publish("latest.json", UpdateWorld::manifest("5.0.0", world.url("/files/setup.exe"), signature));
  world.run_install();
  EXPECT_EQ(world.record_texts(),
            (std::vector<std::string>{R"({"phase":"checking"})",
                                      R"({"phase":"downloading","received":1000,"total":1000})",
                                      R"({"phase":"installing"})", R"({"phase":"restarting"})"}));
  EXPECT_EQ(world.log_lines(),
            (std::vector<std::string>{"update installing v5.0.0", "exited restarting after update"}));
  EXPECT_EQ(world.restarts(), 1);
  EXPECT_EQ(in_place.installed, payload);
}

// A 204, the same version with or without a leading v, an older version, and a pre-release of the
// running version all end as uptodate. 4.11.13-rc.1 ranks below 4.11.13, as semantic versioning
// orders pre-releases.
TEST(UpdateRun, NothingNewerMeansUpToDate) {
  struct Case {
    const char* name;
    std::string latest;  // path of the endpoint
    std::string body;    // of latest.json
  };
  const Case cases[] = {
      {"204", "/status/204", ""},
      {"same version", "/files/latest.json",
       UpdateWorld::manifest("4.11.13", "https://127.0.0.1:1/x.exe", "s")},
      {"same version with v", "/files/latest.json",
       UpdateWorld::manifest("v4.11.13", "https://127.0.0.1:1/x", "s")},
      {"older version", "/files/latest.json",
       UpdateWorld::manifest("4.11.12", "https://127.0.0.1:1/x.exe", "s")},
      {"pre-release of the same", "/files/latest.json",
       UpdateWorld::manifest("4.11.13-rc.1", "https://127.0.0.1:1/x.exe", "s")},
  };
  UpdateWorld world;
  for (const auto& c : cases) {
    world.clear();
    world.publish("latest.json", c.body);
    world.config.endpoints = {world.url(c.latest)};
    // The server's log is compared by difference, so earlier rows' requests do not count.
    const std::size_t requests_before = world.server().request_log().size();
    world.run_install();
    EXPECT_EQ(world.record_texts(),
              (std::vector<std::string>{R"({"phase":"checking"})", R"({"phase":"uptodate"})"}))
        << c.name;
    EXPECT_TRUE(world.log_lines().empty()) << c.name;
    // Only the manifest was asked for.
    EXPECT_EQ(world.server().request_log().size(), requests_before + 1) << c.name;
  }
}

// broken.json lacks a signature, so it is a rejected manifest. The http endpoint is refused when
// the updater is built, before any check, which is why only that row logs nothing.
TEST(UpdateRun, CheckFailuresEndWithOneErrorRecord) {
  UpdateWorld world;
  world.publish("broken.json", R"({"version":"1.0.0","url":"u"})");
  struct Case {
    const char* name;
    std::string endpoint;
    std::string message;
    bool logged;  // a check failure is logged; a build failure is not
  };
  const Case cases[] = {
      {"single 404 endpoint", world.url("/status/404"),
       "Could not fetch a valid release JSON from the remote", true},
      {"http endpoint", "http://127.0.0.1:" + std::to_string(world.server().port()) + "/files/latest.json",
       "The configured updater endpoint must use a secure protocol like `https`.", false},
      {"rejected manifest", world.url("/files/broken.json"),
       "the `signature` field was not set on the updater response", true},
  };
  for (const auto& c : cases) {
    world.clear();
    world.config.endpoints = {c.endpoint};
    world.run_install();
    const nlohmann::json error = {{"phase", "error"}, {"code", "check_failed"}, {"message", c.message}};
    EXPECT_EQ(world.record_texts(), (std::vector<std::string>{R"({"phase":"checking"})", error.dump()}))
        << c.name;
    EXPECT_EQ(world.log_lines(), c.logged ? std::vector<std::string>{"update check failed: " + c.message}
                                          : std::vector<std::string>{})
        << c.name;
  }
}

// A 404 moves on to the next endpoint, and a 204 ends the search with no update. A rejected
// manifest's error survives a later 404 or 500, while a later manifest that is merely up to date
// clears it. A connection failure also moves on, yet its error outlives a later 404. The request
// counts cover only the test server, so the closed port adds none.
TEST(UpdateRun, EndpointsAreTriedInOrder) {
  UpdateWorld world;
  world.publish("broken.json", R"({"version":"1.0.0","url":"u"})");
  world.publish("newer.json", UpdateWorld::manifest("5.0.0", world.url("/files/x.exe"), "s"));
  world.publish("same.json", UpdateWorld::manifest("4.11.13", world.url("/files/x.exe"), "s"));
  const std::string closed = "https://127.0.0.1:1/latest.json";  // nothing listens on port 1
  struct Case {
    const char* name;
    std::vector<std::string> paths;  // "" stands for the closed port
    std::optional<std::string> version;
    std::string error_start;
    std::size_t requests;
  };
  const Case cases[] = {
      {"404 then a manifest", {"/status/404", "/files/newer.json"}, "5.0.0", "", 2},
      {"204 stops the search", {"/status/204", "/files/newer.json"}, std::nullopt, "", 1},
      {"rejected then 404 keeps the rejection",
       {"/files/broken.json", "/status/500"},
       std::nullopt,
       "the `signature` field was not set",
       2},
      {"unreachable then 404 keeps the network error",
       {"", "/status/404"},
       std::nullopt,
       "Failed to connect",
       1},
      {"rejected then good", {"/files/broken.json", "/files/same.json"}, std::nullopt, "", 2},
      {"placeholders filled", {"/files/{{target}}-%7B%7Barch%7D%7D.json"}, "5.0.0", "", 1},
  };
  // Published after the table, whose rows hold only paths. In the last row, {{target}} and the
  // percent-encoded {{arch}} are filled in so its one request lands on this file.
  world.publish("windows-x86_64.json", UpdateWorld::manifest("5.0.0", world.url("/files/x.exe"), "s"));
  std::size_t seen = world.server().request_log().size();
  for (const auto& c : cases) {
    UpdaterConfig config = world.config;
    config.endpoints.clear();
    for (const auto& path : c.paths) config.endpoints.push_back(path.empty() ? closed : world.url(path));
    // The updater is built directly so the test can read check()'s update and error without the
    // run's records.
    auto built = Updater::build(config, world.http(), world.installer());
    ASSERT_TRUE(built.updater) << built.error;
    const auto checked = built.updater->check();
    if (c.version) {
      ASSERT_TRUE(checked.update) << c.name << ": " << checked.error.value_or("");
      EXPECT_EQ(checked.update->version, *c.version) << c.name;
    } else if (!c.error_start.empty()) {
      ASSERT_TRUE(checked.error) << c.name;
      EXPECT_NE(checked.error->find(c.error_start), std::string::npos) << c.name << ": " << *checked.error;
    } else {
      EXPECT_FALSE(checked.update) << c.name;
      EXPECT_FALSE(checked.error) << c.name << ": " << checked.error.value_or("");
    }
    const std::size_t now = world.server().request_log().size();
    EXPECT_EQ(now - seen, c.requests) << c.name;
    seen = now;
  }
}

// The manifest is read up to its limit: a larger one is a rejected
// manifest (its error remembered) and the next endpoint is asked.
TEST(UpdateRun, AnOversizeManifestIsRefusedAndTheNextEndpointTried) {
  UpdateWorld world;
  nlohmann::json big = nlohmann::json::parse(UpdateWorld::manifest("6.0.0", world.url("/files/x.exe"), "s"));
  // 3000 characters of notes push the body well past the 2000-byte limit set below.
  big["notes"] = std::string(3000, 'n');
  world.publish("big.json", big.dump());
  world.publish("newer.json", UpdateWorld::manifest("5.0.0", world.url("/files/x.exe"), "s"));
  struct Case {
    const char* name;
    std::string second;
    std::optional<std::string> version;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"then a good manifest", "/files/newer.json", "5.0.0", std::nullopt},
      {"then 404", "/status/404", std::nullopt, "the release JSON is larger than 2000 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterConfig config = world.config;
    config.max_manifest_bytes = 2000;
    config.endpoints = {world.url("/files/big.json"), world.url(c.second)};
    const std::size_t before = world.server().request_log().size();
    auto built = Updater::build(config, world.http(), world.installer());
    ASSERT_TRUE(built.updater) << built.error;
    const auto checked = built.updater->check();
    EXPECT_EQ(checked.update ? std::optional<std::string>(checked.update->version) : std::nullopt, c.version);
    EXPECT_EQ(checked.error, c.error);
    // Both endpoints are asked in both rows: the oversize body counts as a rejected manifest, not
    // a reason to stop.
    EXPECT_EQ(world.server().request_log().size() - before, 2u);
  }
  // Within the limit the same manifest is the update.
  UpdaterConfig roomy = world.config;
  // A limit equal to the body's exact size accepts it, so the limit is inclusive.
  roomy.max_manifest_bytes = big.dump().size();
  roomy.endpoints = {world.url("/files/big.json")};
  const auto checked = Updater::build(roomy, world.http(), world.installer()).updater->check();
  ASSERT_TRUE(checked.update) << checked.error.value_or("");
  EXPECT_EQ(checked.update->version, "6.0.0");
}

// The download limit is exact: a download of the limit's size installs, one
// byte more is refused, and a length above the limit is refused from the
// response's head before any of its body is taken.
TEST(UpdateRun, TheDownloadLimitIsExact) {
  const std::string payload = installer_bytes(5000);
  struct Case {
    const char* name;
    std::string query;
    std::uint64_t limit;
    bool installs;
  };
  const Case cases[] = {
      {"exactly the limit, with a length", "", 5000, true},
      {"exactly the limit, without a length", "?chunked=1", 5000, true},
      {"one byte over, with a length sent in pieces", "?piece=1000", 4999, false},
      {"one byte over, without a length", "?chunked=1", 4999, false},
  };
  UpdateWorld world;
  // One signature serves every row: the manifest URLs differ only in the query, and the bytes
  // served are the same.
  const std::string signature = world.publish_signed("setup.exe", payload);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world.clear();
    world.config.max_download_bytes = c.limit;
    world.publish("latest.json",
                  UpdateWorld::manifest("5.0.0", world.url("/files/setup.exe" + c.query), signature));
    world.run_install();
    const auto records = world.records();
    ASSERT_FALSE(records.empty());
    if (c.installs) {
      EXPECT_EQ(records.back().dump(), R"({"phase":"installing"})");
      EXPECT_EQ(world.opener().launches().size(), 1u);
      continue;
    }
    EXPECT_EQ(records.back()["message"], "the download is larger than the limit of 4999 bytes");
    EXPECT_TRUE(world.opener().launches().empty());
    // With a length in the head, the refusal comes before any downloading record, leaving just
    // checking and the error.
    if (c.query == "?piece=1000") {
      // Refused at the head: no piece of the body was taken.
      EXPECT_EQ(world.record_texts().size(), 2u) << testing::PrintToString(world.record_texts());
    }
  }
}

TEST(UpdateRun, InstallFailuresLeaveNothingBehind) {
  UpdateWorld world;
  const std::string payload = installer_bytes(200000);
  const std::string good = world.publish_signed("setup.exe", payload);
  std::string flipped = payload;
  // XOR with 0x20 flips one bit of a middle byte. The size and the MZ head are unchanged, so only
  // the signature check can catch it.
  flipped[100000] = static_cast<char>(flipped[100000] ^ 0x20);
  world.publish("flipped.exe", flipped);
  const std::string script_signature =
      world.publish_signed("script.exe", "#!/bin/sh\necho not an installer\n");
  // A second key pair whose signature over the same payload must be told apart from the configured
  // key's.
  const test::MinisignKey other = test::make_minisign_key(world.folder(), "other");
  test::write_file(world.folder() + "/other.exe", payload);
  const std::string other_signature = test::minisign_signature(other, world.folder() + "/other.exe");
  const std::string http_url =
      "http://127.0.0.1:" + std::to_string(world.server().port()) + "/files/setup.exe";

  struct Case {
    const char* name;
    std::string url;
    std::string signature;
    std::string message_start;
  };
  // Each row offers v5.0.0 and ends in one install_failed record. Non-success statuses are
  // reported with their reason phrase, or <unknown status code> for 599.
  const Case cases[] = {
      {"wrong key", world.url("/files/setup.exe"), other_signature, "the signature was made by another key"},
      {"one flipped byte", world.url("/files/flipped.exe"), good,
       "the signature does not match the downloaded file"},
      {"signature not Base64", world.url("/files/setup.exe"), "not*base64",
       "The signature is not valid Base64: it must be the contents of the signature file made when the "
       "installer "
       "was packaged"},
      {"invalid binary format", world.url("/files/script.exe"), script_signature,
       "invalid updater binary format"},
      {"download 404", world.url("/status/404"), good, "Download request failed with status: 404 Not Found"},
      {"download 599", world.url("/status/599"), good,
       "Download request failed with status: 599 <unknown status code>"},
      // The last success status: its (empty) body is what gets checked.
      {"download 299", world.url("/status/299"), good, "the signature does not match the downloaded file"},
      {"download over http", http_url, good, "The download URL must use a secure protocol like `https`."},
      {"download unreachable", "https://127.0.0.1:1/setup.exe", good, "Failed to connect"},
  };
  for (const auto& c : cases) {
    world.clear();
    world.publish("latest.json", UpdateWorld::manifest("5.0.0", c.url, c.signature));
    world.run_install();

    const auto records = world.records();
    ASSERT_GE(records.size(), 2u) << c.name;
    EXPECT_EQ(records.front().dump(), R"({"phase":"checking"})") << c.name;
    EXPECT_EQ(records.back()["phase"], "error") << c.name;
    EXPECT_EQ(records.back()["code"], "install_failed") << c.name;
    const std::string message = records.back()["message"];
    // Only the start of each message is fixed, because some texts, such as the connection failure,
    // continue with details from the network layer.
    EXPECT_EQ(message.rfind(c.message_start, 0), 0u) << c.name << ": " << message;
    EXPECT_EQ(world.log_lines(),
              (std::vector<std::string>{"update installing v5.0.0", "update install failed: " + message}))
        << c.name;
    // Nothing was written, started or ended.
    EXPECT_TRUE(world.temp_files().empty()) << c.name;
    EXPECT_TRUE(world.opener().launches().empty()) << c.name;
    EXPECT_TRUE(world.exit_codes().empty()) << c.name;
  }
}

TEST(UpdateRun, ZipWithTraversalEntryStaysInItsFolder) {
  UpdateWorld world;
  const std::string payload = installer_bytes(300000);
  // The archive is first built with a harmless entry name, which is then rewritten to climb two
  // folders up.
  std::string archive = test::make_zip(world.folder(), {{"aaaaa/Orvex-setup.exe", payload}}, true);
  archive = test::rename_zip_entry(archive, "aaaaa/Orvex-setup.exe", "../../Orvex-setup.exe");
  // The archive itself is signed after the rename, so the run trusts it and only extraction can
  // contain the entry.
  const std::string signature = world.publish_signed("Orvex.zip", archive);
  world.publish("latest.json", UpdateWorld::manifest("5.0.0", world.url("/files/Orvex.zip"), signature));
  world.run_install();

  EXPECT_EQ(world.records().back().dump(), R"({"phase":"installing"})");
  const auto written = world.temp_files();
  ASSERT_EQ(written.size(), 1u);
  const std::filesystem::path file(written[0]);
  // Only the entry's file name survives. The ../../ part is dropped, and the file lands one level
  // below the temporary folder.
  EXPECT_EQ(file.filename(), "Orvex-setup.exe");
  EXPECT_EQ(file.parent_path().parent_path(), "");  // directly inside one fresh folder
  EXPECT_EQ(test::read_file(world.temp_folder() + "/" + written[0]), payload);
  // Nothing landed beside the temporary folder or above it.
  EXPECT_EQ(test::files_below(world.folder() + "/shell"), (std::vector<std::string>{"temp/" + written[0]}));
  EXPECT_FALSE(std::filesystem::exists(world.folder() + "/Orvex-setup.exe"));
  ASSERT_EQ(world.opener().launches().size(), 1u);
  EXPECT_EQ(world.opener().launches()[0].program, world.temp_folder() + "/" + written[0]);
}

TEST(UpdateRun, WithoutALengthRecordsCarryOnlyTheBytesReceived) {
  UpdateWorld world;
  // The server sends 700000-byte pieces without a Content-Length.
  const std::string payload = installer_bytes(6 * kMiB);
  const std::string signature = world.publish_signed("setup.exe", payload);
  world.publish("latest.json",
                UpdateWorld::manifest("5.0.0", world.url("/files/setup.exe?chunked=1"), signature));
  world.run_install();

  const auto records = world.records();
  ASSERT_GE(records.size(), 4u);
  EXPECT_EQ(records.front().dump(), R"({"phase":"checking"})");
  EXPECT_EQ(records.back().dump(), R"({"phase":"installing"})");
  std::uint64_t last = 0;
  for (std::size_t i = 1; i + 1 < records.size(); ++i) {
    SCOPED_TRACE(records[i].dump());
    ASSERT_EQ(records[i]["phase"], "downloading");
    // Without a Content-Length the total is unknown, and the key is left out rather than sent as
    // zero.
    EXPECT_FALSE(records[i].contains("total"));
    const auto received = records[i]["received"].get<std::uint64_t>();
    // The first chunk, then only after more than 1999999 further bytes.
    if (i > 1) {
      EXPECT_GT(received - last, 1999999u);
    }
    last = received;
  }
  EXPECT_LE(last, payload.size());
  // Records are spaced more than 1999999 bytes apart, so the last one lies no more than 2000000
  // bytes before the end of the 6 MiB body.
  EXPECT_GT(last, payload.size() - 2000000 - 1);
  EXPECT_EQ(world.opener().launches().size(), 1u);
}

TEST(UpdateRun, AServerThatNeverStopsHitsTheSizeLimit) {
  UpdateWorld world;
  // 3 * 1048576 = 3145728 bytes, the number the expected message names.
  world.config.max_download_bytes = 3 * kMiB;
  world.publish("latest.json", UpdateWorld::manifest("5.0.0", world.url("/endless"), "unused"));
  world.run_install();
  const auto records = world.records();
  ASSERT_FALSE(records.empty());
  const nlohmann::json expected = {{"phase", "error"},
                                   {"code", "install_failed"},
                                   {"message", "the download is larger than the limit of 3145728 bytes"}};
  EXPECT_EQ(records.back(), expected);
  // The last downloading record before the error never reports more than the limit.
  EXPECT_LE(records[records.size() - 2]["received"].get<std::uint64_t>(), 3 * kMiB);
  EXPECT_TRUE(world.temp_files().empty());
}

// A run holds the one run slot: taps while it is in flight are answered at
// once with an error record, the first of them logged, and nothing else is
// asked of the server. Once the run ends, the next tap starts a new one.
TEST(UpdateRun, ATapDuringARunIsRefused) {
  UpdateWorld world;
  // The manifest arrives one byte every 100 ms: the run ends on the rate
  // bound after a second, so the taps below find it in flight.
  world.bounds = RunBounds{std::chrono::minutes(10), 1000, std::chrono::seconds(1)};
  world.config.endpoints = {world.url("/trickle/1/100")};
  world.runner().start_install_run();
  world.runner().start_install_run();
  world.runner().start_install_run();
  world.wait_for_runs();
  const nlohmann::json refused = {
      {"phase", "error"}, {"code", "check_failed"}, {"message", "an update is already running"}};
  const nlohmann::json too_slow = {
      {"phase", "error"}, {"code", "check_failed"}, {"message", rate_error(world.bounds)}};
  // The refusals are sent from the tapping thread, the run's records from
  // its own: only each side's order is fixed.
  std::vector<std::string> refusals;
  std::vector<std::string> run;
  // Refusals are picked out by their exact text. Everything else belongs to the run, whose order
  // is then checked as a whole.
  for (const auto& text : world.record_texts()) (text == refused.dump() ? refusals : run).push_back(text);
  EXPECT_EQ(refusals.size(), 2u);
  EXPECT_EQ(run, (std::vector<std::string>{R"({"phase":"checking"})", too_slow.dump()}));
  std::vector<std::string> lines = world.log_lines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"update check failed: an update is already running",
                                             "update check failed: " + rate_error(world.bounds)}));
  // The two refused taps asked nothing of the server; the one request is the trickling manifest.
  EXPECT_EQ(world.server().request_log().size(), 1u);

  // The slot is free again.
  world.clear();
  world.publish("same.json", UpdateWorld::manifest("4.11.13", "https://127.0.0.1:1/x.exe", "s"));
  world.config.endpoints = {world.url("/files/same.json")};
  world.runner().start_install_run();
  world.wait_for_runs();
  EXPECT_EQ(world.record_texts(),
            (std::vector<std::string>{R"({"phase":"checking"})", R"({"phase":"uptodate"})"}));
  EXPECT_TRUE(world.log_lines().empty());
}

// The first refusal of every run is logged, not only of the first run: the
// line says a tap was lost while an update was busy, each time it happens.
TEST(UpdateRun, EachRunLogsItsFirstRefusal) {
  UpdateWorld world;
  world.bounds = RunBounds{std::chrono::minutes(10), 1000, std::chrono::seconds(1)};
  world.config.endpoints = {world.url("/trickle/1/100")};
  for (int run = 0; run < 2; ++run) {
    world.clear();
    // Three taps per run, so two are refused and only the first refusal is logged.
    world.runner().start_install_run();
    world.runner().start_install_run();
    world.runner().start_install_run();
    world.wait_for_runs();
    const auto lines = world.log_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "update check failed: an update is already running"), 1)
        << "run " << run;
  }
}

// A server that keeps sending, but too slowly or for too long, ends the run
// with its error record instead of holding it.
TEST(UpdateRun, SlowOrEndlessServersEndTheRunWithAnError) {
  struct Case {
    const char* name;
    bool manifest_slow;    // else the download is
    std::string download;  // path on the server
    RunBounds bounds;
    bool deadline;  // else the rate bound
  };
  const Case cases[] = {
      {"manifest one byte per 100 ms",
       true,
       "",
       {std::chrono::minutes(10), 1000, std::chrono::seconds(1)},
       false},
      {"download one byte per 100 ms",
       false,
       "/trickle/1/100",
       {std::chrono::minutes(10), 1000, std::chrono::seconds(1)},
       false},
      {"download fast but without end",
       false,
       "/trickle/65536/50",
       {std::chrono::milliseconds(1500), 1000, std::chrono::milliseconds(500)},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateWorld world;
    world.bounds = c.bounds;
    // With 64 MiB allowed, the endless stream ends on the clock. 65536 bytes every 50 ms delivers
    // about 1966080 bytes in the 1500 ms deadline, well under the size limit and far above the
    // 1000-byte rate floor.
    world.config.max_download_bytes = 64 * kMiB;
    if (c.manifest_slow) {
      world.config.endpoints = {world.url("/trickle/1/100")};
    } else {
      world.publish("latest.json", UpdateWorld::manifest("5.0.0", world.url(c.download), "unused"));
    }
    world.run_install();
    const std::string message = c.deadline ? deadline_error(c.bounds) : rate_error(c.bounds);
    // A failure while fetching the manifest reports check_failed, and one while downloading
    // reports install_failed.
    const char* code = c.manifest_slow ? "check_failed" : "install_failed";
    const auto records = world.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(), (nlohmann::json{{"phase", "error"}, {"code", code}, {"message", message}}));
    EXPECT_EQ(world.log_lines().back(),
              std::string(c.manifest_slow ? "update check failed: " : "update install failed: ") + message);
    EXPECT_TRUE(world.temp_files().empty());
    EXPECT_TRUE(world.opener().launches().empty());
  }
}

TEST(StartupOffer, OncePerProcessAndSilent) {
  UpdateWorld world;
  world.publish("latest.json", UpdateWorld::manifest("v5.1.0-beta.2", world.url("/files/x.exe"), "s"));
  ShellState state;
  // ShellState's update_check_started flag is what later calls find already set, so only the first
  // call starts an offer.
  EXPECT_TRUE(world.runner().start_startup_offer_once(state));
  // A page that loads again, or a second loopback window, finds the flag set.
  EXPECT_FALSE(world.runner().start_startup_offer_once(state));
  EXPECT_FALSE(world.runner().start_startup_offer_once(state));
  world.wait_for_runs();
  EXPECT_TRUE(state.update_check_started.load());
  // The offered version keeps its pre-release text, with the leading v stripped.
  EXPECT_EQ(world.offers(), (std::vector<std::string>{"5.1.0-beta.2"}));
  // Nothing logged, sent as a record or downloaded.
  EXPECT_TRUE(world.records().empty());
  EXPECT_TRUE(world.log_lines().empty());
  // One request for the manifest; an offer downloads nothing.
  EXPECT_EQ(world.server().request_log().size(), 1u);
}

TEST(StartupOffer, FailsSilently) {
  struct Case {
    const char* name;
    std::string endpoint;
  };
  UpdateWorld world;
  world.publish("same.json", UpdateWorld::manifest("4.11.13", world.url("/files/x.exe"), "s"));
  const Case cases[] = {
      {"no update", world.url("/files/same.json")},
      {"404", world.url("/status/404")},
      {"not https", "http://127.0.0.1:1/latest.json"},
  };
  for (const auto& c : cases) {
    world.clear();
    world.config.endpoints = {c.endpoint};
    // The results are read right after run_startup_offer returns, without wait_for_runs. No
    // update, a 404 and a non-https endpoint all produce no offer, record or log line.
    world.runner().run_startup_offer();
    EXPECT_TRUE(world.offers().empty()) << c.name;
    EXPECT_TRUE(world.records().empty()) << c.name;
    EXPECT_TRUE(world.log_lines().empty()) << c.name;
  }
}

TEST(SelfUpdateUnavailable, OneErrorRecordAndNoCheck) {
  UpdateWorld world;
  // In unavailable mode the runner neither checks nor downloads.
  world.mode = UpdateMode::kUnavailable;
  world.publish("latest.json", UpdateWorld::manifest("9.0.0", world.url("/files/x.exe"), "s"));
  ShellState state;
  EXPECT_FALSE(world.runner().self_update_available());
  EXPECT_FALSE(world.runner().start_startup_offer_once(state));
  world.runner().start_install_run();
  world.wait_for_runs();
  const nlohmann::json expected = {
      {"phase", "error"}, {"code", "install_failed"}, {"message", kPackageManagerMessage}};
  // An install tap answers with a single install_failed record carrying kPackageManagerMessage,
  // and the server gets no request.
  EXPECT_EQ(world.records(), std::vector<nlohmann::json>{expected});
  EXPECT_NE(std::string(kPackageManagerMessage).find("package manager"), std::string::npos);
  EXPECT_TRUE(world.offers().empty());
  EXPECT_TRUE(world.server().request_log().empty());
}

}  // namespace
}  // namespace orvex::update
