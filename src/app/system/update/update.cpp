/*
 * Builds the update-check request from the compiled-in service address and version, sends it, and
 * decodes the JSON answer. UpdateChecker::CheckForUpdate first requires a configured address and a
 * plain x.y.z version. It then runs Client::CheckUpdate under its own time limit and turns every
 * failure into an empty UpdateInfo after logging it. Client::CheckUpdate normalizes and validates
 * the base address and escapes each query value with queryEscape. It hands the body to
 * decodeAnswer, which reads the members through a jsonfield::Reader and surfaces any type mismatch
 * only at Done.
 */
#include "app/system/update/update.h"

#include <cctype>
#include <string_view>

#include <fmt/format.h>
#include <re2/re2.h>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "base/log.h"
#include "net/http_client.h"
#include "text/text.h"

#ifndef BRISKLET_VERSION
// An empty default makes AppVersion return "0.0.0-dev", which fails the x.y.z test in
// CheckForUpdate, so such a build never checks for updates.
#define BRISKLET_VERSION ""
#endif
#ifndef BRISKLET_SERVICE_BASE_URL
// An empty default leaves ServiceBaseURL empty, which CheckForUpdate treats as not configured and
// skips.
#define BRISKLET_SERVICE_BASE_URL ""
#endif

namespace brisklet::update {

namespace {

constexpr auto kClientTimeout = std::chrono::seconds(15);
// Sent as the platform query value on every check made through UpdateChecker.
constexpr const char* kPlatform = "linux";

// Query-component escaping: unreserved bytes kept, space as '+', the rest as %XX.
std::string queryEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      // Bytes at or above 0x80 are escaped one by one. Example: "1.2.3 rc/1" becomes
      // "1.2.3+rc%2F1".
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// The members the check reads; a member of the wrong type is a decode error, null reads as empty.
Result<CheckUpdateResponse> decodeAnswer(const std::string& body) {
  // With exceptions off, malformed input yields a discarded value instead of throwing, and the
  // next line turns that into an error.
  nlohmann::json j = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return Fail("invalid JSON");
  if (!j.is_object()) return Failf("expected an object, got {}", j.type_name());
  jsonfield::Reader rd(j, "member {key} must be {want}");
  CheckUpdateResponse r;
  r.hasUpdate = rd.Bool("hasUpdate");
  r.latestVersion = rd.String("latestVersion");
  r.mandatory = rd.Bool("mandatory");
  r.releaseNotes = rd.String("releaseNotes");
  r.publishedAt = rd.String("publishedAt");
  r.downloadUrl = rd.String("downloadUrl");
  r.checksum = rd.String("checksum");
  r.size = rd.Integer("size");
  r.minimumSupportedVersion = rd.String("minimumSupportedVersion");
  // The reads above do not stop at a bad member. Done is where a type mismatch surfaces, so r is
  // returned only after it passes.
  if (auto st = rd.Done(); !st) return std::unexpected(st.error());
  return r;
}

}  // namespace

std::string AppVersion() {
  const std::string v = text::Trimmed(BRISKLET_VERSION);
  return v.empty() ? "0.0.0-dev" : v;
}

std::string ServiceBaseURL() { return text::Trimmed(BRISKLET_SERVICE_BASE_URL); }

Result<CheckUpdateResponse> Client::CheckUpdate(const ContextPtr& ctx, const std::string& currentVersion,
                                                const std::string& platform) const {
  std::string base = text::Trimmed(baseURL_);
  if (base.empty()) return Fail("API base URL not configured");
  while (!base.empty() && base.back() == '/') base.pop_back();

  static const RE2 kAbsolute(R"(^(?i)https?://[^/?#\s]+)");
  if (!RE2::PartialMatch(base, kAbsolute)) {
    return Fail(Error(fmt::format("not an http or https address: {}", base)).Wrapped("update: parse endpoint"));
  }

  HttpRequest req;
  req.method = "GET";
  // The channel is always stable. Escaping keeps a version containing '&' or '=' from adding query
  // parameters.
  req.url = fmt::format("{}/api/check-update?channel={}&current_version={}&platform={}", base, queryEscape("stable"),
                        queryEscape(currentVersion), queryEscape(platform));
  req.headers = {{"Accept", "application/json"}, {"User-Agent", fmt::format("BriskletDesktop/{}", currentVersion)}};
  req.timeout = kClientTimeout;

  auto res = HttpDo(ctx, req);
  if (!res) return FailWrap("update: request", res.error());
  // Any status other than 200 is an error, and the body is then not decoded.
  if (res->status != 200) return Failf("update: unexpected status {}", res->status);
  auto decoded = decodeAnswer(res->body);
  if (!decoded) return FailWrap("update: decode", decoded.error());
  return decoded;
}

UpdateInfo UpdateChecker::CheckForUpdate(const ContextPtr& ctx) const {
  // A blank version counts as the dev build; any other version is trimmed before it is matched.
  const std::string version = text::TrimSpace(version_).empty() ? std::string("0.0.0-dev") : text::Trimmed(version_);
  if (text::TrimSpace(baseURL_).empty()) {
    log::Line("version: API not configured \u2014 skipping update check");
    return {};
  }
  static const RE2 kSemver(R"(^\d+\.\d+\.\d+$)");
  // "1.2.3" passes. "v1.2.3", "1.2.3-rc1" and the "0.0.0-dev" fallback skip the check.
  if (!RE2::FullMatch(version, kSemver)) {
    log::Printf("version: non-semver build ({}) \u2014 skipping update check", version);
    return {};
  }

  // limit_ (10 s by default) bounds the whole call under the caller's context, on top of the
  // request's own 15 s timeout.
  auto [callCtx, cancel] = Context::WithTimeout(ctx, limit_);
  auto answer = Client(baseURL_).CheckUpdate(callCtx, version, kPlatform);
  cancel();
  if (!answer) {
    log::Printf("version: update check failed: {}", answer.error().Text());
    return {};
  }
  log::Printf("version: current={} latest={} hasUpdate={}", version, answer->latestVersion, answer->hasUpdate);
  if (!answer->hasUpdate) return {};
  // Field order follows UpdateInfo; publishedAt, checksum, size and minimumSupportedVersion are
  // not passed on.
  return {true, answer->latestVersion, answer->mandatory, answer->downloadUrl, answer->releaseNotes};
}

}  // namespace brisklet::update
