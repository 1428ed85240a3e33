#include "platform/posix/curl_http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace orvex::posix {
namespace {

struct Transfer {
  const Http::HeadHandler* on_head = nullptr;
  const Http::ChunkHandler* on_chunk = nullptr;
  HttpResponseHead head;
  bool head_delivered = false;
  bool stopped = false;
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

bool header_is(std::string_view name, std::string_view expected) {
  if (name.size() != expected.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != expected[i]) return false;
  }
  return true;
}

// Every response (redirects included) starts with its status line, which
// resets what is known of the head: the last one describes the body.
size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.substr(0, 5) == "HTTP/") {
    transfer.head = HttpResponseHead{};
    const std::size_t first_space = line.find(' ');
    if (first_space != std::string_view::npos) {
      const std::string_view rest = line.substr(first_space + 1);
      int status = 0;
      std::size_t i = 0;
      for (; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i)
        status = status * 10 + (rest[i] - '0');
      transfer.head.status = status;
      transfer.head.reason = std::string(trim(rest.substr(i)));
    }
    return size * count;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && header_is(line.substr(0, colon), "content-length")) {
    transfer.head.content_length = std::string(trim(line.substr(colon + 1)));
  }
  return size * count;
}

bool deliver_head(Transfer& transfer) {
  if (transfer.head_delivered) return !transfer.stopped;
  transfer.head_delivered = true;
  if (!(*transfer.on_head)(transfer.head)) transfer.stopped = true;
  return !transfer.stopped;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!deliver_head(transfer)) return CURL_WRITEFUNC_ERROR;
  if (!(*transfer.on_chunk)(std::string_view(data, size * count))) {
    transfer.stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return size * count;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

CurlHttp::CurlHttp(CurlHttpOptions options) : options_(std::move(options)) {
  global_init();
}

HttpOutcome CurlHttp::get(const HttpRequest& request, const HeadHandler& on_head,
                          const ChunkHandler& on_chunk) {
  HttpOutcome outcome;
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) {
    outcome.error = "the HTTP client could not start";
    return outcome;
  }
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& header : request.headers) {
    const std::string line = header.name + ": " + header.value;
    curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
    if (appended == nullptr) {
      outcome.error = "the HTTP client ran out of memory";
      return outcome;
    }
    headers.release();
    headers.reset(appended);
  }
  Transfer transfer;
  transfer.on_head = &on_head;
  transfer.on_chunk = &on_chunk;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, options_.max_redirects);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options_.extra_ca_file) curl_easy_setopt(handle, CURLOPT_CAINFO, options_.extra_ca_file->c_str());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options_.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, options_.low_speed_bytes);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.low_speed_time.count()));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode code = curl_easy_perform(handle);
  if (code == CURLE_OK) {
    // A response without a body never reached the body callback.
    deliver_head(transfer);
    outcome.completed = !transfer.stopped;
  }
  outcome.stopped_by_handler = transfer.stopped;
  if (transfer.head_delivered) outcome.head = transfer.head;
  if (code != CURLE_OK && !transfer.stopped) {
    outcome.error = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
  }
  return outcome;
}

}  // namespace orvex::posix
