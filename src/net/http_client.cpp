/*
 * Runs one HTTP request through libcurl's multi interface so that a context can interrupt it, and
 * turns the outcome into a response or a Go-style error text. HttpDo sets up an easy handle whose
 * header and write callbacks share a Transfer record with it: OnHeader rebuilds the response
 * headers, and OnBody either collects the body or hands chunks to the request's callbacks. A loop
 * of perform, message reading and a poll of up to one second drives the transfer, and a context
 * that ends wakes that poll early. CurlHandles releases the handles on every return path.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>

#include "base/fs.h"
#include "text/text.h"

namespace brisklet {
namespace {

// curl_global_init is not thread safe and must run before any handle is made, so the first HttpDo
// call runs it and later calls skip it.
void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Both callbacks reach this through their user pointer. stopped_by_callback lets HttpDo tell a
// stop the caller asked for from a real write failure, and response_seen keeps on_response to a
// single call.
struct Transfer {
  const HttpRequest* req = nullptr;
  HttpResponse* resp = nullptr;
  CURL* easy = nullptr;
  bool stopped_by_callback = false;
  bool response_seen = false;
};

// Any return other than n makes curl abort with CURLE_WRITE_ERROR. With on_body set, on_response
// runs lazily on the first chunk, so a response with no body never reaches it; without on_body,
// each chunk is appended to resp->body.
size_t OnBody(char* data, size_t size, size_t nmemb, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * nmemb;
  std::string_view chunk(data, n);
  if (t->req->on_body) {
    if (!t->response_seen) {
      t->response_seen = true;
      if (t->req->on_response) {
        long status = 0;
        // By the first body byte the final status is known, and OnHeader has already rebuilt the
        // headers for it.
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        if (!t->req->on_response(status, t->resp->headers)) {
          t->stopped_by_callback = true;
          return 0;
        }
      }
    }
    if (!t->req->on_body(chunk)) {
      t->stopped_by_callback = true;
      return 0;  // makes curl stop with a write error
    }
    return n;
  }
  t->resp->body.append(chunk);
  return n;
}

// Called once per header line, including the status line and the blank line that ends the headers;
// the blank line has no colon and is skipped. Names are lower-cased and repeats are joined, so
// "Vary: a" then "vary: b" gives headers["vary"] == "a, b".
size_t OnHeader(char* data, size_t size, size_t nmemb, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * nmemb;
  std::string_view line(data, n);
  // A new status line (redirect, 100 Continue) starts a fresh header set.
  if (line.starts_with("HTTP/")) {
    t->resp->headers.clear();
    return n;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string name = text::ToLowerAscii(line.substr(0, colon));
  std::string_view value = text::TrimRightChars(text::TrimLeftChars(line.substr(colon + 1), " \t"), "\r\n ");
  auto [it, inserted] = t->resp->headers.emplace(name, std::string(value));
  if (!inserted) it->second += ", " + std::string(value);
  return n;
}

// "Get", "Post": the operation word of Go-style request errors.
std::string OpWord(std::string_view verb) {
  // Only the first letter is raised: "POST" gives "Post", "patch" gives "Patch", and an empty verb
  // stays empty.
  std::string method = text::ToLowerAscii(verb);
  if (!method.empty()) method[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(method[0])));
  return method;
}

std::string HostPort(CURL* h, const std::string& url) {
  std::string out;
  CURLU* u = curl_url();
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* host = nullptr;
    char* port = nullptr;
    curl_url_get(u, CURLUPART_HOST, &host, 0);
    curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    if (host) out = host;
    if (port) out += std::string(":") + port;
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return out;
}

std::string HostOnly(const std::string& url) {
  std::string out;
  CURLU* u = curl_url();
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* host = nullptr;
    curl_url_get(u, CURLUPART_HOST, &host, 0);
    if (host) out = host;
    curl_free(host);
  }
  curl_url_cleanup(u);
  return out;
}

// Transport failures read like Go's client errors so callers' classifiers recognise them.
std::string TransportDetail(CURL* h, CURLcode code, const std::string& url, const char* errbuf) {
  long osErrno = 0;
  // The errno of the last failed socket call, 0 when there is none; when present, its text
  // replaces the generic refusal.
  curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      return fmt::format("dial tcp {}: connect: {}", HostPort(h, url),
                         osErrno ? OsErrorText(static_cast<int>(osErrno)) : "connection refused");
    case CURLE_COULDNT_RESOLVE_HOST:
      return fmt::format("dial tcp: lookup {}: no such host", HostOnly(url));
    default:
      if (errbuf && errbuf[0]) return errbuf;
      return curl_easy_strerror(code);
  }
}

// The easy handle leaves the multi handle before either is cleaned up, and the header list is
// freed last because the easy handle refers to it until its own cleanup.
struct CurlHandles {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headers = nullptr;
  ~CurlHandles() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (headers) curl_slist_free_all(headers);
  }
};

}  // namespace

Result<HttpResponse> HttpDo(const ContextPtr& ctx, const HttpRequest& req) {
  GlobalInitOnce();
  const std::string op = OpWord(req.method.empty() ? "GET" : req.method);
  auto fail = [&](const Error& cause) {
    return Fail(cause.WithText(fmt::format("{} \"{}\": {}", op, req.url, cause.Text())));
  };
  if (ctx) {
    if (auto err = ctx->Err()) return fail(*err);
  }

  CurlHandles c;
  c.easy = curl_easy_init();
  c.multi = curl_multi_init();
  if (!c.easy || !c.multi) return Fail(fmt::format("{} \"{}\": cannot start an HTTP transfer", op, req.url));

  HttpResponse resp;
  Transfer t{&req, &resp, c.easy};
  // curl writes its specific error text here; as a local of this function, it outlives the
  // transfer.
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* h = c.easy;
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  // Stops curl from using signals for its name-lookup time-outs, which is unsafe with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  if (req.timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
  if (req.stall_timeout.count() > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(req.stall_timeout.count()));
  }

  std::string method = req.method.empty() ? "GET" : req.method;
  if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (method != "GET" || !req.body.empty()) {
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!req.body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
    }
  }
  for (const auto& [name, value] : req.headers) {
    // An empty value is written as "Name;", curl's form for sending a header with no value;
    // "Name:" would remove the header instead.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    c.headers = curl_slist_append(c.headers, line.c_str());
  }
  // An empty Expect removes the 100-continue wait that curl adds before larger bodies.
  c.headers = curl_slist_append(c.headers, "Expect:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, c.headers);

  curl_multi_add_handle(c.multi, h);
  // A context that ends wakes the poll at once.
  uint64_t cb = 0;
  if (ctx) {
    CURLM* multi = c.multi;
    // The callback only wakes the poll, and the loop below notices Done. It is removed before
    // returning, because the multi handle is freed along with c.
    cb = ctx->OnDone([multi] { curl_multi_wakeup(multi); });
  }

  CURLcode result = CURLE_OK;
  bool finished = false;
  bool cancelled = false;
  // Each round lets curl make what progress it can and collects the finish message, then waits up
  // to a second. An ended context is checked both before and after the wait.
  while (!finished) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(c.multi, &running);
    if (mc != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      std::snprintf(errbuf, sizeof errbuf, "%s", curl_multi_strerror(mc));
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(c.multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        finished = true;
      }
    }
    if (finished) break;
    if (ctx && ctx->Done()) {
      cancelled = true;
      break;
    }
    curl_multi_poll(c.multi, nullptr, 0, 1000, nullptr);
    if (ctx && ctx->Done()) {
      cancelled = true;
      break;
    }
  }
  if (ctx && cb != 0) ctx->RemoveCallback(cb);

  if (cancelled) return fail(ctx->Err().value_or(Error::Of(kCancelled)));
  // A write error caused by a callback returning false is a stop the caller asked for, so the
  // partial response is returned with its status.
  if (result == CURLE_OK || (result == CURLE_WRITE_ERROR && t.stopped_by_callback)) {
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &resp.status);
    return resp;
  }
  if (result == CURLE_OPERATION_TIMEDOUT) {
    long status = 0;
    // A status already received means the headers had arrived, so time ran out while the body was
    // being read.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return fail(Error::Of(kHttpTimeout, fmt::format("context deadline exceeded (Client.Timeout exceeded while {})",
                                                    status > 0 ? "reading body" : "awaiting headers")));
  }
  return fail(Error(TransportDetail(h, result, req.url, errbuf)));
}

}  // namespace brisklet
