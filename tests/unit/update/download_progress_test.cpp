/*
 * Checks DownloadProgress, which turns each received chunk size into an optional downloading
 * record, and the JSON record helpers for update phases. on_chunk keeps a running byte count
 * across calls, so one object must see a download's chunks in order; feed passes them in and keeps
 * only the records it chooses to emit.
 */
#include <gtest/gtest.h>

#include "core/update/update_record.h"

namespace orvex::update {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// Returns only the chunks that produced a record, in arrival order.
std::vector<nlohmann::json> feed(DownloadProgress& progress, const std::vector<std::uint64_t>& chunks,
                                 std::optional<std::uint64_t> total) {
  std::vector<nlohmann::json> records;
  for (const auto chunk : chunks) {
    if (auto record = progress.on_chunk(chunk, total)) records.push_back(*record);
  }
  return records;
}

TEST(DownloadProgress, FiftyMebibytesInOneMebibyteChunks) {
  DownloadProgress progress;
  const auto records = feed(progress, std::vector<std::uint64_t>(50, kMiB), 50 * kMiB);
  // 2% first, then every step of at least 5 points (8, 14, ...), and 100%.
  const std::vector<std::uint64_t> reported_mib = {1,  4,  7,  10, 13, 16, 19, 22, 25,
                                                   28, 31, 34, 37, 40, 43, 46, 49, 50};
  // Each chunk adds 2 points, so after a report at p% the next is the first chunk reaching p+5 or
  // more: from 2% that is 8% at 4 MiB; 49 MiB is 98%, and 50 MiB is reported because it is above
  // 99%.
  ASSERT_EQ(records.size(), reported_mib.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].dump(),
              nlohmann::json::parse(R"({"phase":"downloading","received":)" +
                                    std::to_string(reported_mib[i] * kMiB) + R"(,"total":52428800})")
                  .dump());
  }
  // Members in ascending name order: phase, received, total.
  EXPECT_EQ(records.front().dump(), R"({"phase":"downloading","received":1048576,"total":52428800})");
}

TEST(DownloadProgress, AboveNinetyNinePercentEveryChunkIsReported) {
  DownloadProgress progress;
  // 99% (the first report), 99% again (not above 99, not 5 more), then
  // 100% twice: above 99 is always reported.
  const auto records = feed(progress, {990, 5, 5, 1}, 1000);
  std::vector<std::uint64_t> received;
  for (const auto& record : records) received.push_back(record["received"].get<std::uint64_t>());
  // The last chunk takes received past the total, to 1001, and is still reported.
  EXPECT_EQ(received, (std::vector<std::uint64_t>{990, 1000, 1001}));
}

TEST(DownloadProgress, WithoutALengthEveryTwoMillionBytes) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> total;
  };
  // A total of 0 counts as no length: the records carry no total member.
  for (const auto& [name, total] : {Case{"no length", std::nullopt}, Case{"length 0", 0}}) {
    DownloadProgress progress;
    // 700000-byte chunks: 700000 first; then the first count more than
    // 1999999 bytes past it: 2800000 (+2100000); then 4900000.
    const auto records = feed(progress, std::vector<std::uint64_t>(8, 700000), total);
    std::vector<std::string> dumped;
    for (const auto& record : records) dumped.push_back(record.dump());
    EXPECT_EQ(dumped, (std::vector<std::string>{R"({"phase":"downloading","received":700000})",
                                                R"({"phase":"downloading","received":2800000})",
                                                R"({"phase":"downloading","received":4900000})"}))
        << name;
  }
}

TEST(DownloadProgress, ExactlyTwoMillionMoreIsNotEnough) {
  DownloadProgress progress;
  // 1 is reported; 2000000 is only 1999999 past it; 2000001 is 2000000 past and is reported.
  const auto records = feed(progress, {1, 1999999, 1}, std::nullopt);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1]["received"], 2000001);
}

TEST(UpdateRecords, MembersInAscendingOrder) {
  EXPECT_EQ(phase_record("checking").dump(), R"({"phase":"checking"})");
  EXPECT_EQ(error_record("install_failed", "boom").dump(),
            R"({"code":"install_failed","message":"boom","phase":"error"})");
  EXPECT_EQ(downloading_record(5, std::nullopt).dump(), R"({"phase":"downloading","received":5})");
  // A total of 0 gives the same record as no total.
  EXPECT_EQ(downloading_record(5, 0).dump(), R"({"phase":"downloading","received":5})");
}

TEST(UpdateRecords, OfferArgumentIsAJsonString) {
  EXPECT_EQ(offer_argument("5.1.0-beta.2"), R"("5.1.0-beta.2")");
  // The value comes back as a quoted JSON string with its quote escaped.
  EXPECT_EQ(offer_argument("a\"b"), R"("a\"b")");
  // Text that is not UTF-8 cannot be serialised: the empty JSON string.
  EXPECT_EQ(offer_argument("\xFF\xFE"), R"("")");
}

}  // namespace
}  // namespace orvex::update
