/*
 * Fetches https addresses through WinHTTP for WinHttpHttp. The constructor opens one session with
 * timeouts that lasts as long as the object. Each get checks the caller's headers once, then for
 * each hop parses the address, refuses any scheme but https, and sends a GET with those headers.
 * It follows redirects itself up to the set limit, then passes the response head and the body, in
 * 64 KiB chunks, to the caller's handlers, either of which can stop the transfer. Failures come
 * back as readable text in the outcome, built from the WinHTTP or socket error code.
 */
#include "platform/win32/winhttp_http.h"

#include <windows.h>

#include <winhttp.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win32_text.h"

namespace orvex::win32 {
namespace {

// Lets unique_ptr close WinHTTP handles, so every early return in get closes that hop's connection
// and request handles.
struct HandleCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Zero or negative gives 0, and anything above 0x7fffffff is capped there, so the later cast to
// int stays positive: 90000 ms stays 90000, and -5 ms becomes 0.
DWORD clamp_ms(std::chrono::milliseconds value) {
  if (value.count() <= 0) return 0;
  if (value.count() > 0x7fffffff) return 0x7fffffff;
  return static_cast<DWORD>(value.count());
}

// Winsock's codes, which Wine's WinHTTP passes on as they are.
constexpr DWORD kSocketTimedOut = 10060;
constexpr DWORD kSocketRefused = 10061;

// Known codes get a fixed sentence. Any other code gets the system's message text from
// winhttp.dll, with trailing line breaks and spaces trimmed and the number appended. With no text,
// the result is just "WinHTTP error N".
std::string describe(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return "the server's certificate was refused or the secure connection failed (WinHTTP error " +
             std::to_string(code) + ")";
    case ERROR_WINHTTP_TIMEOUT:
    case kSocketTimedOut:
      return "the server did not answer in time (WinHTTP error " + std::to_string(code) + ")";
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case kSocketRefused:
      return "could not connect to the server (WinHTTP error " + std::to_string(code) + ")";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "the server's name could not be resolved (WinHTTP error " + std::to_string(code) + ")";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "the connection to the server was lost (WinHTTP error " + std::to_string(code) + ")";
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return "the address is not a valid https address (WinHTTP error " + std::to_string(code) + ")";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "the server's answer was not valid HTTP (WinHTTP error " + std::to_string(code) + ")";
    default:
      break;
  }
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer
  // through the cast argument; it is released with LocalFree below, whether or not it was used.
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      GetModuleHandleW(L"winhttp.dll"), code, 0,
                                      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) {
    message = narrow(std::wstring_view(text, length));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
      message.pop_back();
  }
  if (text != nullptr) LocalFree(text);
  const std::string number = "WinHTTP error " + std::to_string(code);
  return message.empty() ? number : message + " (" + number + ")";
}

// Must be called straight after the failing WinHTTP call, before any other call can change the
// thread's last error code.
std::string last_error(const char* step) {
  const DWORD code = GetLastError();
  return std::string(step) + ": " + describe(code);
}

struct UrlParts {
  std::wstring scheme;  // lower case, without ":"
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // path and query
};

std::optional<UrlParts> crack(const std::wstring& url) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  // Nonzero lengths with null pointers make WinHttpCrackUrl point into url rather than copy, so
  // url must outlive parts until the strings are assigned below.
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return std::nullopt;
  UrlParts result;
  result.scheme.assign(parts.lpszScheme, parts.dwSchemeLength);
  for (auto& c : result.scheme) c = static_cast<wchar_t>(towlower(c));
  result.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  result.port = parts.nPort;
  result.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo != nullptr) result.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (result.path.empty()) result.path = L"/";
  return result;
}

// The address a Location header points to, relative to the address that
// answered with it.
std::string resolve_location(const std::string& base, const std::string& location) {
  const std::size_t colon = location.find(':');
  const std::size_t slash = location.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return location;
  const std::size_t scheme_end = base.find("://");
  if (scheme_end == std::string::npos) return location;
  // A scheme-relative "//b.com/x" takes the base's scheme: "https:" + "//b.com/x".
  if (location.rfind("//", 0) == 0) return base.substr(0, scheme_end + 1) + location;
  const std::size_t authority_end = base.find_first_of("/?#", scheme_end + 3);
  const std::string origin = base.substr(0, authority_end);
  if (!location.empty() && location.front() == '/') return origin + location;
  if (location.empty()) return base;
  std::string path = authority_end == std::string::npos ? "/" : base.substr(authority_end);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) path = "/";
  if (location.front() == '?') return origin + path + location;
  path = path.substr(0, path.rfind('/') + 1);
  return origin + path + location;
}

// Only these statuses are followed; 300, 304 and others are returned as ordinary responses.
bool is_redirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The first call, with no buffer, asks for the size in bytes. Only ERROR_INSUFFICIENT_BUFFER with
// a nonzero size means the header is present. The buffer gets one extra character for the
// terminator, and is then cut to the bytes actually written.
std::optional<std::wstring> query_text(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  text.resize(bytes / sizeof(wchar_t));
  return text;
}

}  // namespace

// The automatic-proxy session is tried first, then the default-proxy one. If both fail, session_
// stays null and every get reports that the client could not start.
WinHttpHttp::WinHttpHttp(WinHttpOptions options) : options_(options) {
  // The system's proxy settings where the system can give them.
  session_ = WinHttpOpen(L"Orvex", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                         WINHTTP_NO_PROXY_BYPASS, 0);
  if (session_ == nullptr) {
    session_ = WinHttpOpen(L"Orvex", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (session_ != nullptr) {
    const DWORD connect = clamp_ms(options_.connect_timeout);
    const DWORD receive = clamp_ms(options_.receive_timeout);
    // The connect limit also covers name resolution, and the receive limit also covers sending.
    WinHttpSetTimeouts(session_, static_cast<int>(connect), static_cast<int>(connect),
                       static_cast<int>(receive), static_cast<int>(receive));
  }
}

WinHttpHttp::~WinHttpHttp() {
  if (session_ != nullptr) WinHttpCloseHandle(session_);
}

HttpOutcome WinHttpHttp::get(const HttpRequest& request, const HeadHandler& on_head,
                             const ChunkHandler& on_chunk) {
  HttpOutcome outcome;
  if (session_ == nullptr) {
    outcome.error = "the HTTP client could not start";
    return outcome;
  }
  std::vector<std::wstring> headers;
  for (const auto& header : request.headers) {
    // A line break would start another header than the one asked for.
    if ((header.name + header.value).find_first_of("\r\n") != std::string::npos) {
      outcome.error = "a request header holds a line break: " + header.name;
      return outcome;
    }
    headers.push_back(widen(header.name + ": " + header.value));
  }

  std::string url = request.url;
  // Each hop opens its own connection and request. hop counts the redirects already followed: with
  // max_redirects 3, hops 0 to 2 may redirect, and a redirect at hop 3 ends with "more than 3
  // redirects".
  for (int hop = 0;; ++hop) {
    const auto parts = crack(widen(url));
    if (!parts) {
      outcome.error = "not a valid address: " + url;
      return outcome;
    }
    // Checked on every hop, so a redirect to an http address is refused rather than followed.
    if (parts->scheme != L"https") {
      outcome.error = "only https addresses are fetched, not " + url;
      return outcome;
    }
    const Handle connection(WinHttpConnect(session_, parts->host.c_str(), parts->port, 0));
    if (!connection) {
      outcome.error = last_error("connecting");
      return outcome;
    }
    const Handle handle(WinHttpOpenRequest(connection.get(), L"GET", parts->path.c_str(), nullptr,
                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           WINHTTP_FLAG_SECURE));
    if (!handle) {
      outcome.error = last_error("opening the request");
      return outcome;
    }
    // The wait for the response head has a limit of its own (without one
    // under Wine): the same as any other wait for the server.
    DWORD head_timeout = clamp_ms(options_.receive_timeout);
    WinHttpSetOption(handle.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_timeout,
                     sizeof(head_timeout));
    // Redirects are followed below, where their target is checked.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(handle.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof(disabled));

    // Each header replaces one of the same name WinHTTP would send (the
    // user agent among them).
    for (const auto& header : headers) {
      if (!WinHttpAddRequestHeaders(handle.get(), header.c_str(), static_cast<DWORD>(header.size()),
                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
        outcome.error = last_error("adding a request header");
        return outcome;
      }
    }
    if (!WinHttpSendRequest(handle.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                            0)) {
      outcome.error = last_error("sending the request");
      return outcome;
    }
    if (!WinHttpReceiveResponse(handle.get(), nullptr)) {
      outcome.error = last_error("receiving the response");
      return outcome;
    }
    DWORD status = 0;
    DWORD status_size = sizeof(status);
    if (!WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
      outcome.error = last_error("reading the status");
      return outcome;
    }
    // A redirect status without a Location header falls through and is handed to on_head like any
    // other response.
    if (is_redirect(status)) {
      const auto location = query_text(handle.get(), WINHTTP_QUERY_LOCATION);
      if (location) {
        if (hop >= options_.max_redirects) {
          outcome.error = "more than " + std::to_string(options_.max_redirects) + " redirects";
          return outcome;
        }
        // The location is resolved against the address that answered, not the first one asked for.
        url = resolve_location(url, narrow(*location));
        continue;
      }
    }

    HttpResponseHead head;
    head.status = static_cast<int>(status);
    if (const auto reason = query_text(handle.get(), WINHTTP_QUERY_STATUS_TEXT))
      head.reason = narrow(*reason);
    if (const auto length = query_text(handle.get(), WINHTTP_QUERY_CONTENT_LENGTH))
      head.content_length = narrow(*length);
    // The head is stored before the handler runs, so a caller that stops here still finds it in
    // the outcome.
    outcome.head = head;
    if (!on_head(head)) {
      outcome.stopped_by_handler = true;
      return outcome;
    }
    // WinHttpReadData reports zero bytes read at the end of the body; a read error keeps the head
    // in the outcome but leaves completed false.
    std::string buffer(64 * 1024, '\0');
    for (;;) {
      DWORD read = 0;
      if (!WinHttpReadData(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
        outcome.error = last_error("reading the body");
        return outcome;
      }
      if (read == 0) break;
      if (!on_chunk(std::string_view(buffer.data(), read))) {
        outcome.stopped_by_handler = true;
        return outcome;
      }
    }
    // Set only once the whole body has been read and every chunk accepted.
    outcome.completed = true;
    return outcome;
  }
}

}  // namespace orvex::win32
