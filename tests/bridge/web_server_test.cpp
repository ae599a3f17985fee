/*
 * Tests the local web server that exposes a bridge method table over HTTP. A POST to
 * /__bridge/call/<name> with a JSON array body runs the registered method and answers with result
 * or error. /__bridge/events streams emitted events, and / serves the interface page. Each test
 * starts a fresh server with a new launch token on a port picked at bind time. An httplib client
 * then sends requests that must carry the token and a local Host.
 */
#include "platform/web_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace brisklet;
using bridge::json;
using bridge::ojson;

namespace {

class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    methods = std::make_shared<bridge::MethodTable>();
    events = std::make_shared<bridge::EventHub>();
    // Echo returns its argument array, so the request body can be checked in the answer.
    methods->Register("Echo", [](const json& args) -> Result<ojson> { return ojson(args); });
    // The method's failure text must reach the client word for word inside an error member, with
    // status 200.
    methods->Register("Boom", [](const json&) -> Result<ojson> { return Fail("transcription tx-1 not found or already finished"); });
    // Sleeps 1.5s, so a second call can be timed against it.
    methods->Register("Slow", [](const json&) -> Result<ojson> {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      return ojson("slow");
    });
    server = std::make_unique<WebServer>(methods, events, NewLaunchToken());
    // Port 0 lets the system choose a free port; Start returns the one bound.
    auto port = server->Start(0);
    ASSERT_TRUE(port.has_value());
    client = std::make_unique<httplib::Client>("127.0.0.1", *port);
  }
  httplib::Headers Auth() { return {{"X-Brisklet-Token", server->Token()}}; }

  std::shared_ptr<bridge::MethodTable> methods;
  std::shared_ptr<bridge::EventHub> events;
  std::unique_ptr<WebServer> server;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(WebServerTest, CallsResolveRejectAndRefuse) {
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    httplib::Headers headers;
    int status;
    std::string answer;
  };
  std::string tok = server->Token();
  // Each case gives a path, body and headers, with the expected status and, when not empty, the
  // exact body. The token is accepted as a header, a query parameter or a brisklet_token cookie. A
  // foreign Host is refused with 403 even when the token is right.
  std::vector<Case> cases = {
      {"result", "/__bridge/call/Echo", "[1,\"a\"]", Auth(), 200, R"({"result":[1,"a"]})"},
      {"error text unchanged", "/__bridge/call/Boom", "[]", Auth(), 200,
       R"({"error":"transcription tx-1 not found or already finished"})"},
      {"unknown method", "/__bridge/call/Nope", "[]", Auth(), 404, ""},
      {"body not an array", "/__bridge/call/Echo", "{\"a\":1}", Auth(), 400, ""},
      {"no token", "/__bridge/call/Echo", "[]", {}, 401, ""},
      {"wrong token", "/__bridge/call/Echo", "[]", {{"X-Brisklet-Token", std::string(64, 'a')}}, 401, ""},
      {"token as query", "/__bridge/call/Echo?token=" + tok, "[]", {}, 200, R"({"result":[]})"},
      {"token as cookie", "/__bridge/call/Echo", "[]", {{"Cookie", "x=1; brisklet_token=" + tok}}, 200, R"({"result":[]})"},
      {"foreign host", "/__bridge/call/Echo", "[]", {{"X-Brisklet-Token", tok}, {"Host", "evil.example:80"}}, 403, ""},
  };
  // An empty answer means only the status is checked.
  for (const auto& c : cases) {
    auto res = client->Post(c.path, c.headers, c.body, "application/json");
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    if (!c.answer.empty()) EXPECT_EQ(res->body, c.answer) << c.name;
  }
}

TEST_F(WebServerTest, SlowMethodDoesNotBlockOthers) {
  // The slow call uses its own client, so it has its own connection.
  auto slow = std::async(std::launch::async, [&] {
    httplib::Client c("127.0.0.1", server->Port());
    return c.Post("/__bridge/call/Slow", Auth(), "[]", "application/json");
  });
  // Gives the slow call time to reach the server before the fast one starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto start = std::chrono::steady_clock::now();
  auto fast = client->Post("/__bridge/call/Echo", Auth(), "[]", "application/json");
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(fast);
  EXPECT_EQ(fast->status, 200);
  // 1000ms is below Slow's 1500ms sleep, so a fast call queued behind it would fail this check.
  EXPECT_LT(took, std::chrono::milliseconds(1000)) << "fast call waited for the slow one";
  auto s = slow.get();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->body, R"({"result":"slow"})");
}

TEST_F(WebServerTest, EventStreamDeliversNamedEvents) {
  std::promise<std::string> got;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    httplib::Client c("127.0.0.1", server->Port());
    std::string buf;
    // The receiver returns false to close the stream once a blank-line-ended chunk with a data
    // line has arrived.
    c.Get("/__bridge/events", Auth(), [&](const char* data, size_t n) {
      buf.append(data, n);
      if (buf.find("\n\n") != std::string::npos && buf.find("data:") != std::string::npos) {
        // exchange makes sure set_value runs only once; a second call on the same promise would
        // throw.
        if (!done.exchange(true)) got.set_value(buf);
        return false;
      }
      return true;
    });
  });
  // Emit until the subscriber is attached and receives one.
  auto fut = got.get_future();
  // Emits every 50ms, up to 50 times, because an event emitted before the reader subscribes may be
  // missed.
  for (int i = 0; i < 50 && fut.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
    events->Emit("transcription:tx-1:progress", ojson{{"progress", 5}, {"status", "processing"}});
  }
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  // The data line carries the event name and its payload as one JSON object.
  EXPECT_NE(fut.get().find(R"(data: {"name":"transcription:tx-1:progress","data":{"progress":5,"status":"processing"}})"),
            std::string::npos);
  reader.join();
}

TEST_F(WebServerTest, IndexSetsStrictCookieAndRequiresToken) {
  // Without a token even the index page is refused.
  auto denied = client->Get("/");
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->status, 401);
  auto page = client->Get(("/?token=" + server->Token()).c_str());
  ASSERT_TRUE(page);
  if (page->status == 200) {
    std::string cookie = page->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  } else {
    EXPECT_EQ(page->status, 404);  // no interface files embedded in this build
  }
}

}  // namespace
