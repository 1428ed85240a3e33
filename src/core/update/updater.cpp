#include "core/update/updater.h"

#include "core/identity/identity.h"
#include "core/update/endpoint.h"
#include "core/update/http_reason.h"
#include "core/update/minisign.h"
#include "core/update/release_manifest.h"
#include "core/update/signed_version.h"
#include "orvex/build_settings.h"

namespace orvex::update {
namespace {

bool same_header_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The configured headers, plus the defaults the configuration does not set.
std::vector<HttpHeader> request_headers(const UpdaterConfig& config, std::string_view accept) {
  std::vector<HttpHeader> headers = config.headers;
  const auto add_unless_set = [&headers](std::string_view name, std::string value) {
    for (const auto& header : headers) {
      if (same_header_name(header.name, name)) return;
    }
    headers.push_back({std::string(name), std::move(value)});
  };
  add_unless_set("Accept", std::string(accept));
  add_unless_set("User-Agent", updater_user_agent(config.current_version));
  return headers;
}

bool is_success(int status) {
  return status >= 200 && status <= 299;
}

std::string size_limit_text(std::uint64_t limit) {
  return std::to_string(limit) + " bytes";
}

}  // namespace

UpdaterConfig shell_updater_config() {
  UpdaterConfig config;
  config.endpoints = {build::kUpdateEndpoint};
  config.public_key = build::kUpdatePublicKey;
  config.current_version = std::string(identity::kVersion);
  config.bundle_type = build::kBundleType;
  return config;
}

std::string updater_user_agent(std::string_view version) {
  return "orvex-updater/" + std::string(version);
}

std::optional<std::uint64_t> plain_content_length(std::string_view value) {
  if (value.empty()) return std::nullopt;
  std::uint64_t length = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (length > (UINT64_MAX - digit) / 10) return std::nullopt;
    length = length * 10 + digit;
  }
  return length;
}

Updater::Updater(UpdaterConfig config, SemVer current, Http& http, Installer& installer)
    : config_(std::move(config)), current_(std::move(current)), http_(http), installer_(installer) {}

Updater::Built Updater::build(UpdaterConfig config, Http& http, Installer& installer) {
  Built built;
  if (config.endpoints.empty()) {
    built.error = "no updater endpoint is configured";
    return built;
  }
  for (const auto& endpoint : config.endpoints) {
    if (url_scheme(endpoint) != "https") {
      built.error = kInsecureEndpointError;
      return built;
    }
  }
  auto current = parse_semver(config.current_version);
  if (!current.version) {
    built.error =
        "the running version `" + config.current_version + "` is not a semantic version: " + current.error;
    return built;
  }
  built.updater.reset(new Updater(std::move(config), std::move(*current.version), http, installer));
  return built;
}

CheckResult Updater::check() const {
  CheckResult result;
  const EndpointValues values{config_.current_version, config_.target, config_.arch, config_.bundle_type};
  const std::vector<HttpHeader> headers = request_headers(config_, "application/json");
  std::optional<std::string> remembered_error;
  std::optional<ReleaseManifest> manifest;

  for (const auto& endpoint : config_.endpoints) {
    const std::string url = fill_endpoint_placeholders(endpoint, values);
    if (!is_requestable_https_url(url)) continue;
    std::string body;
    bool too_large = false;
    const auto outcome = http_.get(
        HttpRequest{url, headers},
        // Only a 2xx answer other than 204 has a body worth reading.
        [](const HttpResponseHead& head) { return is_success(head.status) && head.status != 204; },
        [&](std::string_view chunk) {
          if (chunk.size() > config_.max_manifest_bytes - body.size()) {
            too_large = true;
            return false;
          }
          body.append(chunk);
          return true;
        });
    if (!outcome.head) {
      remembered_error =
          outcome.error.empty() ? std::string("the release JSON request failed") : outcome.error;
      continue;
    }
    if (outcome.head->status == 204) return result;
    if (!is_success(outcome.head->status)) continue;
    if (too_large) {
      remembered_error = "the release JSON is larger than " + size_limit_text(config_.max_manifest_bytes);
      continue;
    }
    if (!outcome.completed) {
      remembered_error =
          outcome.error.empty() ? std::string("the release JSON request failed") : outcome.error;
      continue;
    }
    auto parsed = parse_release_manifest(body);
    if (!parsed.manifest) {
      remembered_error = parsed.error;
      continue;
    }
    manifest = std::move(parsed.manifest);
    break;
  }

  if (!manifest) {
    result.error = remembered_error.value_or(kNoValidReleaseError);
    return result;
  }
  // Equal or lower is no update: there are no downgrades.
  if (compare_semver(manifest->version, current_) <= 0) return result;
  const auto choice = choose_download(*manifest, config_.bundle_type);
  if (!choice.download) {
    result.error = choice.error;
    return result;
  }
  result.update = Update{manifest->version_text, choice.download->url, choice.download->signature};
  return result;
}

InstallRunResult Updater::download_and_install(const Update& update, const ChunkCallback& on_chunk,
                                               const FinishedCallback& on_finished) const {
  InstallRunResult result;
  if (url_scheme(update.download_url) != "https") {
    result.error = "The download URL must use a secure protocol like `https`.";
    return result;
  }
  std::string buffer;
  std::optional<std::uint64_t> total;
  std::optional<std::string> refused;
  const std::string too_large =
      "the download is larger than the limit of " + size_limit_text(config_.max_download_bytes);

  const auto outcome = http_.get(
      HttpRequest{update.download_url, request_headers(config_, "application/octet-stream")},
      [&](const HttpResponseHead& head) {
        if (!is_success(head.status)) {
          refused = "Download request failed with status: " + std::to_string(head.status) + " " +
                    std::string(http_reason_phrase(head.status));
          return false;
        }
        if (head.content_length) total = plain_content_length(*head.content_length);
        if (total && *total > config_.max_download_bytes) {
          refused = too_large;
          return false;
        }
        if (total) buffer.reserve(static_cast<std::size_t>(*total));
        return true;
      },
      [&](std::string_view chunk) {
        if (chunk.size() > config_.max_download_bytes - buffer.size()) {
          refused = too_large;
          return false;
        }
        buffer.append(chunk);
        on_chunk(chunk.size(), total);
        return true;
      });
  if (refused) {
    result.error = *refused;
    return result;
  }
  if (!outcome.completed) {
    result.error = outcome.error.empty() ? std::string("the download failed") : outcome.error;
    return result;
  }
  on_finished();

  // Nothing of the download reaches the disk before this check passes.
  if (const auto error = minisign_verify(buffer, config_.public_key, update.signature)) {
    result.error = *error;
    return result;
  }
  if (const auto error = check_signed_release(update.signature, update.version, update.download_url)) {
    result.error = *error;
    return result;
  }
  const InstallOutcome installed = installer_.install(buffer);
  result.status = installed.status;
  result.error = installed.error;
  return result;
}

}  // namespace orvex::update
