/*
 * Provides the process-wide HTTP transport on top of libcurl, along with percent-encoding and
 * header lookup helpers. One CurlTransport is created lazily and never destroyed; its share handle
 * lets every request reuse cached connections, DNS answers and TLS sessions. Access to that cache
 * is serialised through lock and unlock callbacks that pick one of eight mutexes. Each send builds
 * a new easy handle, applies the request's method, headers, body or multipart parts and timeouts,
 * and gathers the body and headers through static callbacks. It frees everything before it returns
 * or throws.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

namespace orvane::platform {

std::string HttpResponse::header(const std::string& lowerName) const {
  // Lookup is exact, so callers must pass the lower-cased name that onHeader stored; a missing
  // header yields an empty string.
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

std::string urlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Only unreserved characters pass through, so "a b/c" becomes "a%20b%2Fc" and slashes cannot
    // split a path segment.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // Because c is unsigned, c >> 4 and c & 15 are each in 0..15, so both index hex within
      // bounds.
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

namespace {

class CurlTransport : public Transport {
 public:
  CurlTransport() {
    // The share handle needs the lock callbacks and a userdata pointer to this object before any
    // easy handle attaches to it; otherwise threads would touch the cache without locking.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlTransport::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlTransport::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // The process ends with the transport alive: no teardown races with exiting threads.

  HttpResponse send(const HttpRequest& request) override {
    CURL* curl = curl_easy_init();
    if (!curl) throw TransportError("failed to initialise the HTTP client");
    HttpResponse response;
    struct curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;

    curl_easy_setopt(curl, CURLOPT_SHARE, share_);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // NOSIGNAL stops libcurl from using signals for timeouts, which matters when requests run on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    // An empty string asks libcurl to advertise every encoding it supports and to decode the
    // answer itself.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    // A dead connection: fewer than 1 byte/s for the idle limit aborts the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The idle limit is converted from milliseconds to whole seconds with a floor of 1, so the
    // default 300000 gives 300 s and 500 gives 1 s rather than 0.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, request.idleTimeoutMs / 1000));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "orvane/" ORVANE_VERSION);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);

    bool hasExpect = false;
    for (const auto& [name, value] : request.headers) {
      std::string line = name + ": " + value;
      // libcurl treats "Name:" with no value as a request to remove that header, so the "Name;"
      // form is used to send it empty instead.
      if (value.empty()) line = name + ";";
      headerList = curl_slist_append(headerList, line.c_str());
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lower == "expect") hasExpect = true;
    }
    // An empty "Expect:" removes libcurl's automatic "Expect: 100-continue", unless the caller set
    // an Expect header of any casing.
    if (!hasExpect) headerList = curl_slist_append(headerList, "Expect:");

    if (!request.multipart.empty()) {
      mime = curl_mime_init(curl);
      for (const auto& part : request.multipart) {
        curl_mimepart* p = curl_mime_addpart(mime);
        curl_mime_name(p, part.name.c_str());
        curl_mime_data(p, part.data.data(), part.data.size());
        if (!part.filename.empty()) curl_mime_filename(p, part.filename.c_str());
        if (!part.contentType.empty()) curl_mime_type(p, part.contentType.c_str());
      }
      curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.hasBody || request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
      // A body-less PUT/POST still says Content-Length: 0, as browsers and Node do.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      // The explicit size lets the body contain NUL bytes; it points into request.body, which
      // outlives the transfer because request is held until send returns.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);

    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlTransport::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CurlTransport::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);

    std::array<char, CURL_ERROR_SIZE> errbuf{};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf.data());
    CURLcode code = curl_easy_perform(curl);
    // The status code is read only on success, so on failure response.status keeps its initial 0.
    if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // Cleanup runs before the error check so the handle, header list and MIME parts are freed on
    // both success and failure.
    curl_easy_cleanup(curl);
    curl_slist_free_all(headerList);
    if (mime) curl_mime_free(mime);
    if (code != CURLE_OK) {
      // libcurl's detailed error buffer is preferred; the generic text for the code is used only
      // when the buffer is still empty.
      std::string message = errbuf[0] ? std::string(errbuf.data()) : std::string(curl_easy_strerror(code));
      while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
      throw TransportError(message);
    }
    return response;
  }

 private:
  static size_t onBody(char* data, size_t size, size_t count, void* user) {
    static_cast<HttpResponse*>(user)->body.append(data, size * count);
    // Returning the full size tells libcurl that all of the data was taken; returning any other
    // amount would abort the transfer.
    return size * count;
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<HttpResponse*>(user);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
      // A new status line (redirect or 100-continue): headers start over.
      response->headers.clear();
      auto sp1 = line.find(' ');
      auto sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
      // The text after the second space is used, so "HTTP/1.1 404 Not Found" gives "Not Found",
      // while "HTTP/2 200" has no second space and gives an empty string.
      response->statusText = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
      return size * count;
    }
    auto colon = line.find(':');
    // The blank line that ends the headers has no colon, so it is ignored here.
    if (colon == std::string::npos) return size * count;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string value = line.substr(colon + 1);
    auto start = value.find_first_not_of(" \t");
    // Only leading spaces and tabs are removed from the value; trailing CR and LF were already
    // dropped from the line above.
    value = start == std::string::npos ? std::string() : value.substr(start);
    response->headers[name] = value;
    return size * count;
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    // The lock kind, reduced modulo kLocks, picks the mutex, so each shared data kind is guarded
    // by one fixed mutex.
    static_cast<CurlTransport*>(user)->mutexes_[static_cast<size_t>(data) % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<CurlTransport*>(user)->mutexes_[static_cast<size_t>(data) % kLocks].unlock();
  }

  static constexpr size_t kLocks = 8;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, kLocks> mutexes_;
};

}  // namespace

Transport& defaultTransport() {
  // A function-local static is initialised once, even when several threads call this at the same
  // time, and the object is never deleted.
  static auto* transport = new CurlTransport();
  return *transport;
}

}  // namespace orvane::platform
