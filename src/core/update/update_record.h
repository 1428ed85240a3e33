// The update event records sent to the page during an install run, and the
// throttling of "downloading" records.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex::update {

inline constexpr char kCheckFailedCode[] = "check_failed";
inline constexpr char kInstallFailedCode[] = "install_failed";

// nlohmann's json keeps object members in ascending name order, which is
// the order the page receives them in.
nlohmann::json phase_record(std::string_view phase);  // checking, uptodate, installing, restarting
nlohmann::json downloading_record(std::uint64_t received, std::optional<std::uint64_t> total);
nlohmann::json error_record(std::string_view code, std::string_view message);

// The offered version as the prompt script's argument: a JSON string, or
// the empty JSON string when the text cannot be serialised.
std::string offer_argument(const std::string& version);

// One run's download progress. With a known length a record goes out for
// the first chunk, whenever the percentage has grown by at least 5 since
// the last record, and above 99%; without one, for the first chunk and
// whenever more than 1999999 bytes have arrived since the last record.
class DownloadProgress {
 public:
  std::optional<nlohmann::json> on_chunk(std::uint64_t chunk_length, std::optional<std::uint64_t> total);

 private:
  std::uint64_t received_ = 0;
  std::optional<std::uint64_t> last_percent_;
  std::uint64_t last_reported_bytes_ = 0;
};

}  // namespace orvex::update
