#pragma once
// HTTP client over libcurl: time-outs, cancellation through a context, streamed bodies.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace brisklet {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds timeout{0};  // whole request; 0 = none beyond the context
  // When set, the body is streamed to this callback instead of collected; return false to stop.
  std::function<bool(std::string_view chunk)> on_body;
  // With on_body: called once with the final status and headers (names in lower case) before the
  // first chunk; return false to stop without reading the body.
  std::function<bool(long status, const std::map<std::string, std::string>& headers)> on_response;
  // Ends the transfer when fewer than one byte per second arrives for this long; 0 = never.
  std::chrono::seconds stall_timeout{0};
};

struct HttpResponse {
  long status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// Fails only on transport problems (connection refused, time-out, cancelled); any HTTP status
// is a response. A time-out's error text contains "Client.Timeout exceeded" semantics as
// "timeout"; a cancelled context gives the context's error.
inline constexpr ErrorKind kHttpTimeout{"http timeout"};
Result<HttpResponse> HttpDo(const ContextPtr& ctx, const HttpRequest& req);

}  // namespace brisklet
