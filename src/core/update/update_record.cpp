#include "core/update/update_record.h"

namespace orvex::update {

nlohmann::json phase_record(std::string_view phase) {
  nlohmann::json record = nlohmann::json::object();
  record["phase"] = phase;
  return record;
}

nlohmann::json downloading_record(std::uint64_t received, std::optional<std::uint64_t> total) {
  nlohmann::json record = phase_record("downloading");
  record["received"] = received;
  if (total && *total != 0) record["total"] = *total;
  return record;
}

nlohmann::json error_record(std::string_view code, std::string_view message) {
  nlohmann::json record = phase_record("error");
  record["code"] = code;
  record["message"] = message;
  return record;
}

std::string offer_argument(const std::string& version) {
  try {
    return nlohmann::json(version).dump();
  } catch (const nlohmann::json::exception&) {
    return "\"\"";
  }
}

std::optional<nlohmann::json> DownloadProgress::on_chunk(std::uint64_t chunk_length,
                                                         std::optional<std::uint64_t> total) {
  received_ += chunk_length;
  if (total && *total != 0) {
    const std::uint64_t percent = received_ * 100 / *total;
    if (last_percent_ && percent <= 99 && percent < *last_percent_ + 5) return std::nullopt;
    last_percent_ = percent;
    return downloading_record(received_, total);
  }
  if (last_reported_bytes_ != 0 && received_ - last_reported_bytes_ <= 1999999) return std::nullopt;
  last_reported_bytes_ = received_;
  return downloading_record(received_, std::nullopt);
}

}  // namespace orvex::update
