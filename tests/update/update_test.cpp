#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/system/methods.h"
#include "app/system/update/update.h"
#include "fakes/captured_log.h"
#include "fakes/update_service_stand_in.h"

namespace brisklet::update {
namespace {

using Reply = fakes::UpdateServiceStandIn::Reply;

// A full service answer with every member set; the method's reply keeps only hasUpdate,
// latestVersion, mandatory, downloadUrl and releaseNotes, in that order, as the first test's
// expected dump shows.
const char* const kUpdateBody = R"({"hasUpdate":true,"latestVersion":"1.3.0","mandatory":true,
  "releaseNotes":"Faster renders","publishedAt":"2026-01-02T03:04:05Z",
  "downloadUrl":"https://example.org/brisklet-1.3.0","checksum":"abc","size":123456,
  "minimumSupportedVersion":"1.0.0"})";

// Each call builds a fresh App and method table, so no state carries between cases; on an error
// result the EXPECT records the failure and null is returned.
nlohmann::ordered_json Check(const std::string& base, const std::string& version) {
  app::Services services;
  services.updates = std::make_shared<UpdateChecker>(base, version);
  app::App app(std::move(services));
  bridge::MethodTable table;
  app::RegisterDesktopMethods(app, table);
  auto r = (*table.Find("CheckForUpdate"))(nlohmann::json::array());
  EXPECT_TRUE(r.has_value());  // the check never fails visibly
  return r ? *r : nullptr;
}

// The answer every skip, failure and no-update case must give; comparisons use dump() of an
// ordered_json, so member order is part of the expectation.
const std::string kEmpty =
    R"({"hasUpdate":false,"latestVersion":"","mandatory":false,"downloadUrl":"","releaseNotes":""})";

TEST(UpdateCheckTest, AnUpdateIsPassedOnAndTheRequestIsAsAgreed) {
  fakes::UpdateServiceStandIn service;
  service.SetReply({200, kUpdateBody});
  fakes::CapturedLog log;
  // The base address carries two extra trailing slashes, yet the expected path is a single
  // "/api/check-update", so the client must trim them rather than join them.
  const auto info = Check(service.BaseURL() + "//", "1.2.3");
  EXPECT_EQ(info.dump(), R"({"hasUpdate":true,"latestVersion":"1.3.0","mandatory":true,)"
                         R"("downloadUrl":"https://example.org/brisklet-1.3.0","releaseNotes":"Faster renders"})");
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/check-update");
  // Channel and platform are fixed, and only current_version comes from the caller.
  const std::map<std::string, std::string> query = {
      {"channel", "stable"}, {"current_version", "1.2.3"}, {"platform", "linux"}};
  EXPECT_EQ(requests[0].query, query);
  EXPECT_EQ(requests[0].accept, "application/json");
  EXPECT_EQ(requests[0].userAgent, "BriskletDesktop/1.2.3");
  EXPECT_EQ(log.Count("version: current=1.2.3 latest=1.3.0 hasUpdate=true"), 1) << log.All();
}

// A false flag, a download address without the flag, any non-200 status and any undecodable body
// all collapse to kEmpty. The decode log lines are given only up to "decode: ", because the member
// detail after it is checked in the client test below.
TEST(UpdateCheckTest, EveryOtherAnswerMeansNoUpdateAndOneLogLine) {
  fakes::UpdateServiceStandIn service;
  const struct {
    Reply reply;
    std::string logLine;
  } cases[] = {
      {{200, R"({"hasUpdate":false,"latestVersion":"1.2.3"})"}, "version: current=1.2.3 latest=1.2.3 hasUpdate=false"},
      // A download address without the flag is no update either.
      {{200, R"({"latestVersion":"9.9.9","downloadUrl":"https://x"})"},
       "version: current=1.2.3 latest=9.9.9 hasUpdate=false"},
      {{304, ""}, "version: update check failed: update: unexpected status 304"},
      {{500, "oops"}, "version: update check failed: update: unexpected status 500"},
      {{200, "not json"}, "version: update check failed: update: decode: "},
      {{200, R"({"hasUpdate":"yes"})"}, "version: update check failed: update: decode: "},
  };
  for (const auto& c : cases) {
    service.SetReply(c.reply);
    // A fresh log per case, so the counts and the one-line snapshot check cover only this
    // iteration.
    fakes::CapturedLog log;
    EXPECT_EQ(Check(service.BaseURL(), "1.2.3").dump(), kEmpty) << c.reply.body;
    EXPECT_EQ(log.Count(c.logLine), 1) << log.All();
    EXPECT_EQ(log.Snapshot().size(), 1u) << log.All();
  }
}

// The reply is delayed 30 s. The wait must land between 9.5 s and 25 s: at least the ten-second
// limit, less a little slack, and well before the reply would arrive.
TEST(UpdateCheckTest, ASlowServiceIsAbandonedAfterTenSeconds) {
  fakes::UpdateServiceStandIn service;
  service.SetReply({200, kUpdateBody, std::chrono::seconds(30)});
  fakes::CapturedLog log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Check(service.BaseURL(), "1.2.3").dump(), kEmpty);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(9500));
  EXPECT_LT(waited, std::chrono::seconds(25));
  EXPECT_EQ(log.Count("version: update check failed: update: request: "), 1) << log.All();
}

// A blank base address, even one of spaces, skips as unconfigured. A version that is not plain
// semver skips too, and an empty version is logged as 0.0.0-dev. The empty request list at the end
// proves no case reached the service.
TEST(UpdateCheckTest, UnconfiguredOrDevelopmentBuildsNeverCallTheService) {
  fakes::UpdateServiceStandIn service;
  const struct {
    std::string base, version, logLine;
  } cases[] = {
      {"", "1.2.3", "version: API not configured \u2014 skipping update check"},
      {"   ", "1.2.3", "version: API not configured \u2014 skipping update check"},
      {service.BaseURL(), "0.0.0-dev", "version: non-semver build (0.0.0-dev) \u2014 skipping update check"},
      {service.BaseURL(), "", "version: non-semver build (0.0.0-dev) \u2014 skipping update check"},
      {service.BaseURL(), "v1.2.3", "version: non-semver build (v1.2.3) \u2014 skipping update check"},
  };
  for (const auto& c : cases) {
    fakes::CapturedLog log;
    EXPECT_EQ(Check(c.base, c.version).dump(), kEmpty);
    EXPECT_EQ(log.Count(c.logLine), 1) << log.All();
  }
  EXPECT_TRUE(service.Requests().empty());
  EXPECT_EQ(ServiceBaseURL(), "");  // this build ships without a service address
}

// The last two texts are checked with rfind(prefix, 0) == 0, a starts-with test, because the rest
// comes from the address parser or the network layer.
TEST(UpdateClientTest, EndpointErrors) {
  const auto ctx = Context::Background();
  EXPECT_EQ(Client("").CheckUpdate(ctx, "1.0.0", "linux").error().Text(), "API base URL not configured");
  EXPECT_EQ(
      Client("not an address").CheckUpdate(ctx, "1.0.0", "linux").error().Text().rfind("update: parse endpoint: ", 0),
      0u);
  // Nothing listens on port 1 of the loopback address.
  EXPECT_EQ(
      Client("http://127.0.0.1:1").CheckUpdate(ctx, "1.0.0", "linux").error().Text().rfind("update: request: ", 0), 0u);
}

// In the second case mandatory is also of the wrong type, yet latestVersion is named, so the
// client's check order decides, not the order in the body. Null is accepted for checksum and size,
// and a float 1.0 is not taken as an integer.
TEST(UpdateClientTest, DecodeErrorsNameTheFirstMemberOfTheWrongType) {
  fakes::UpdateServiceStandIn service;
  const struct {
    std::string body, error;
  } cases[] = {
      {R"({"hasUpdate":"yes"})", "update: decode: member hasUpdate must be a boolean"},
      {R"({"mandatory":"no","latestVersion":1})", "update: decode: member latestVersion must be a string"},
      {R"({"size":1.0})", "update: decode: member size must be an integer"},
      {R"({"checksum":null,"size":null,"minimumSupportedVersion":[]})",
       "update: decode: member minimumSupportedVersion must be a string"},
      {"[1]", "update: decode: expected an object, got array"},
  };
  const auto ctx = Context::Background();
  for (const auto& c : cases) {
    service.SetReply({200, c.body});
    auto r = Client(service.BaseURL()).CheckUpdate(ctx, "1.2.3", "linux");
    ASSERT_FALSE(r.has_value()) << c.body;
    EXPECT_EQ(r.error().Text(), c.error);
  }
  // Nulls decode: a null checksum becomes an empty string, and the request still succeeds.
  service.SetReply({200, R"({"hasUpdate":true,"size":7,"checksum":null,"releaseNotes":null})"});
  auto r = Client(service.BaseURL()).CheckUpdate(ctx, "1.2.3", "linux");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_TRUE(r->hasUpdate);
  EXPECT_EQ(r->size, 7);
  EXPECT_EQ(r->checksum, "");
}

}  // namespace
}  // namespace brisklet::update
