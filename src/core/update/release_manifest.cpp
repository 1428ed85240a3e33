#include "core/update/release_manifest.h"

#include <nlohmann/json.hpp>

#include <set>

#include "core/update/rfc3339.h"

namespace orvex::update {
namespace {

using nlohmann::json;

// Optional members accept null as absence.
bool absent(const json& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() || found->is_null();
}

}  // namespace

ManifestParse parse_release_manifest(std::string_view body) {
  ManifestParse result;
  // nlohmann skips a byte-order mark by itself; a manifest is plain JSON.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    result.error = "the release JSON is not valid JSON: it starts with a byte-order mark";
    return result;
  }
  // A member given twice at the top level rejects the manifest; "name" is
  // the same member as "version". Deeper duplicates keep the last value.
  std::set<std::string, std::less<>> top_level_names;
  std::optional<std::string> duplicate;
  const json::parser_callback_t callback = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      std::string name = parsed.get<std::string>();
      if (name == "name") name = "version";
      if (!top_level_names.insert(name).second && !duplicate) duplicate = name;
    }
    return true;
  };
  json document;
  try {
    document = json::parse(body.begin(), body.end(), callback);
  } catch (const json::exception& error) {
    result.error = std::string("the release JSON is not valid JSON: ") + error.what();
    return result;
  }
  if (duplicate) {
    result.error = "duplicate field `" + *duplicate + "` in the release JSON";
    return result;
  }
  if (!document.is_object()) {
    result.error = "the release JSON is not an object";
    return result;
  }

  ReleaseManifest manifest;
  const char* version_member = document.contains("version") ? "version" : "name";
  const auto version = document.find(version_member);
  if (version == document.end()) {
    result.error = "the `version` field was not set on the updater response";
    return result;
  }
  if (!version->is_string()) {
    result.error = "invalid type for `version`: expected a string";
    return result;
  }
  std::string_view version_text = version->get_ref<const std::string&>();
  while (!version_text.empty() && version_text.front() == 'v') version_text.remove_prefix(1);
  auto parsed_version = parse_semver(version_text);
  if (!parsed_version.version) {
    result.error = "invalid value for `version`: " + parsed_version.error;
    return result;
  }
  manifest.version = std::move(*parsed_version.version);
  manifest.version_text = std::string(version_text);

  if (!absent(document, "notes")) {
    if (!document["notes"].is_string()) {
      result.error = "invalid type for `notes`: expected a string";
      return result;
    }
    manifest.notes = document["notes"].get<std::string>();
  }
  if (!absent(document, "pub_date")) {
    if (!document["pub_date"].is_string()) {
      result.error = "invalid type for `pub_date`: expected a string";
      return result;
    }
    const auto& pub_date = document["pub_date"].get_ref<const std::string&>();
    if (const auto reason = rfc3339_error(pub_date)) {
      result.error = "invalid value for `pub_date`: " + *reason;
      return result;
    }
    manifest.pub_date = pub_date;
  }

  if (!absent(document, "platforms")) {
    const json& platforms = document["platforms"];
    if (!platforms.is_object()) {
      result.error = "invalid type for `platforms`: expected an object";
      return result;
    }
    manifest.platforms.emplace();
    for (const auto& [key, entry] : platforms.items()) {
      const auto url = entry.is_object() ? entry.find("url") : entry.end();
      const auto signature = entry.is_object() ? entry.find("signature") : entry.end();
      if (!entry.is_object() || url == entry.end() || !url->is_string() || signature == entry.end() ||
          !signature->is_string()) {
        result.error = "invalid value for `platforms." + key +
                       "`: expected an object with the strings `url` and "
                       "`signature`";
        return result;
      }
      manifest.platforms->emplace(key,
                                  ReleaseDownload{url->get<std::string>(), signature->get<std::string>()});
    }
  } else {
    ReleaseDownload download;
    const auto url = document.find("url");
    if (url == document.end() || url->is_null()) {
      result.error = "the `url` field was not set on the updater response";
      return result;
    }
    if (!url->is_string()) {
      result.error = "invalid type for `url`: expected a string";
      return result;
    }
    const auto signature = document.find("signature");
    if (signature == document.end() || signature->is_null()) {
      result.error = "the `signature` field was not set on the updater response";
      return result;
    }
    if (!signature->is_string()) {
      result.error = "invalid type for `signature`: expected a string";
      return result;
    }
    download.url = url->get<std::string>();
    download.signature = signature->get<std::string>();
    manifest.download = std::move(download);
  }
  result.manifest = std::move(manifest);
  return result;
}

std::vector<std::string> platform_keys(std::string_view bundle_type) {
  std::vector<std::string> keys;
  if (bundle_type == "nsis" || bundle_type == "msi")
    keys.push_back("windows-x86_64-" + std::string(bundle_type));
  keys.emplace_back("windows-x86_64");
  return keys;
}

DownloadChoice choose_download(const ReleaseManifest& manifest, std::string_view bundle_type) {
  DownloadChoice choice;
  if (!manifest.platforms) {
    choice.download = manifest.download;
    return choice;
  }
  const auto keys = platform_keys(bundle_type);
  for (const auto& key : keys) {
    if (const auto found = manifest.platforms->find(key); found != manifest.platforms->end()) {
      choice.download = found->second;
      return choice;
    }
  }
  std::string tried = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) tried += ", ";
    tried += "\"" + keys[i] + "\"";
  }
  tried += "]";
  choice.error =
      "None of the fallback platforms `" + tried + "` were found in the response `platforms` object";
  return choice;
}

}  // namespace orvex::update
