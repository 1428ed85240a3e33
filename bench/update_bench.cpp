// Signature checking throughput on a 100 MiB download, and the memory a
// whole download-and-verify run needs relative to the download's size.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "core/update/base64.h"
#include "core/update/minisign.h"
#include "core/update/updater.h"

namespace {

using orvex::update::base64_encode;

constexpr std::size_t kDownloadSize = 100u * 1024 * 1024;

struct SigningKey {
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  unsigned char key_id[8];
};

SigningKey make_key() {
  if (sodium_init() < 0) std::abort();
  SigningKey key{};
  crypto_sign_keypair(key.public_key, key.secret_key);
  randombytes_buf(key.key_id, sizeof key.key_id);
  return key;
}

std::string bytes_of(const unsigned char* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The two files minisign writes, Base64-encoded as the update channel carries them.
std::string public_key_text(const SigningKey& key) {
  const std::string line = "Ed" + bytes_of(key.key_id, 8) + bytes_of(key.public_key, 32);
  return base64_encode("untrusted comment: bench key\n" + base64_encode(line) + "\n");
}

std::string signature_text(const SigningKey& key, const std::string& data, bool prehashed) {
  unsigned char signature[crypto_sign_BYTES];
  if (prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    crypto_sign_detached(signature, nullptr, hash, sizeof hash, key.secret_key);
  } else {
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         key.secret_key);
  }
  const std::string comment = "timestamp:0\tfile:bench";
  const std::string signed_comment = bytes_of(signature, sizeof signature) + comment;
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                       signed_comment.size(), key.secret_key);
  const std::string line =
      std::string(prehashed ? "ED" : "Ed") + bytes_of(key.key_id, 8) + bytes_of(signature, sizeof signature);
  return base64_encode("untrusted comment: bench signature\n" + base64_encode(line) + "\ntrusted comment: " +
                       comment + "\n" + base64_encode(bytes_of(global, sizeof global)) + "\n");
}

const std::string& download() {
  static const std::string bytes = [] {
    if (sodium_init() < 0) std::abort();
    std::string data(kDownloadSize, '\0');
    unsigned char seed[randombytes_SEEDBYTES] = {42};
    randombytes_buf_deterministic(data.data(), data.size(), seed);
    data[0] = 'M';
    data[1] = 'Z';
    return data;
  }();
  return bytes;
}

void BM_VerifySignature(benchmark::State& state) {
  const bool prehashed = state.range(0) != 0;
  const SigningKey key = make_key();
  const std::string& data = download();
  const std::string public_key = public_key_text(key);
  const std::string signature = signature_text(key, data, prehashed);
  for (auto _ : state) {
    auto error = orvex::update::minisign_verify(data, public_key, signature);
    if (error) state.SkipWithError(error->c_str());
    benchmark::DoNotOptimize(error);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.SetLabel(prehashed ? "prehashed (ED)" : "legacy (Ed)");
}
BENCHMARK(BM_VerifySignature)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Serves the download from memory in 64 KiB chunks, as a network would.
class MemoryHttp final : public orvex::Http {
 public:
  explicit MemoryHttp(const std::string& body) : body_(body) {}
  orvex::HttpOutcome get(const orvex::HttpRequest&, const HeadHandler& on_head,
                         const ChunkHandler& on_chunk) override {
    orvex::HttpOutcome outcome;
    outcome.head = orvex::HttpResponseHead{200, "OK", std::to_string(body_.size())};
    if (!on_head(*outcome.head)) {
      outcome.stopped_by_handler = true;
      return outcome;
    }
    constexpr std::size_t kChunk = 64 * 1024;
    for (std::size_t at = 0; at < body_.size(); at += kChunk) {
      if (!on_chunk(std::string_view(body_).substr(at, kChunk))) {
        outcome.stopped_by_handler = true;
        return outcome;
      }
    }
    outcome.completed = true;
    return outcome;
  }

 private:
  const std::string& body_;
};

class AcceptingInstaller final : public orvex::update::Installer {
 public:
  orvex::update::InstallOutcome install(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    return {orvex::update::InstallStatus::kInstalled, {}};
  }
};

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// One whole run (download into memory, verify, hand to the installer). The
// peak resident size grows by about one download: the buffer the bytes are
// held in until they are verified.
void BM_DownloadAndVerifyRun(benchmark::State& state) {
  const SigningKey key = make_key();
  const std::string& data = download();
  MemoryHttp http(data);
  AcceptingInstaller installer;
  orvex::update::UpdaterConfig config;
  config.endpoints = {"https://127.0.0.1/latest.json"};
  config.public_key = public_key_text(key);
  config.current_version = "1.0.0";
  auto built = orvex::update::Updater::build(config, http, installer);
  if (!built.updater) {
    state.SkipWithError(built.error.c_str());
    return;
  }
  const orvex::update::Update update{"2.0.0", "https://127.0.0.1/orvex.exe", signature_text(key, data, true)};
  const long before = peak_rss_kib();
  for (auto _ : state) {
    const auto result = built.updater->download_and_install(
        update, [](std::uint64_t, auto) {}, [] {});
    if (result.status != orvex::update::InstallStatus::kInstalled) state.SkipWithError(result.error.c_str());
  }
  const long growth_kib = peak_rss_kib() - before;
  state.counters["peak_rss_growth_per_download"] =
      static_cast<double>(growth_kib) * 1024.0 / static_cast<double>(data.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_DownloadAndVerifyRun)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
