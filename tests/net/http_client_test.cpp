/*
 * Runs HttpDo against an httplib server bound to a free loopback port and listening on its own
 * thread from SetUp until TearDown. The handlers give a custom status and header, an echo of a
 * header and the body, a 404, a reply delayed up to five seconds that can be cut short, and a
 * chunked body. The tests check responses, streaming through on_body, time-outs, cancellation,
 * deadlines and a refused connection, comparing error texts whole.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "support/wait_until.h"

namespace brisklet {
namespace {

using namespace std::chrono_literals;

// A loopback server with the few behaviours the client must handle.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Custom-Name", "v1");
      res.status = 201;
      res.set_content("hello body", "text/plain");
    });
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("X-Token") + "|" + req.body, "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // Counts arrivals so a test can cancel only once its request has reached the server.
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      ++slowArrived_;
      // Sleeps in small steps so the server can stop promptly at the end of the test.
      for (int i = 0; i < 500 && !stopping_; ++i) std::this_thread::sleep_for(10ms);
      res.set_content("late", "text/plain");
    });
    server_.Get("/stream", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        for (int i = 0; i < 3; ++i) {
          std::string part = "part" + std::to_string(i) + ";";
          sink.write(part.data(), part.size());
        }
        sink.done();
        return true;
      });
    });
    // Binding first fixes the port before the listening thread starts, so Url() works as soon as
    // SetUp returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits for the listener so the first request does not race it.
    ASSERT_TRUE(tests::WaitUntil([this] { return server_.is_running(); })) << "the server did not start";
  }
  void TearDown() override {
    // stopping_ is set before stop() so a slow handler still sleeping leaves its loop and join()
    // does not wait up to 5 s.
    stopping_ = true;
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> slowArrived_{0};  // requests the slow handler has received
};

TEST_F(HttpClientTest, ResponsesKeepStatusBodyAndLowerCaseHeaders) {
  HttpRequest req;
  req.url = Url("/hello");
  auto resp = HttpDo(Context::Background(), req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->status, 201);
  EXPECT_EQ(resp->body, "hello body");
  // The server sent X-Custom-Name; the response map is read with the lower-case key.
  EXPECT_EQ(resp->headers["x-custom-name"], "v1");

  HttpRequest post;
  post.method = "POST";
  post.url = Url("/echo");
  post.headers = {{"X-Token", "t0k"}, {"Content-Type", "application/json"}};
  post.body = R"({"a":1})";
  resp = HttpDo(Context::Background(), post);
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->body, R"(t0k|{"a":1})");

  HttpRequest missing;
  missing.url = Url("/missing");
  resp = HttpDo(Context::Background(), missing);
  ASSERT_TRUE(resp);  // an HTTP error status is still a response
  EXPECT_EQ(resp->status, 404);
}

TEST_F(HttpClientTest, StreamedBodyGoesToTheCallback) {
  std::string seen;
  HttpRequest req;
  req.url = Url("/stream");
  req.on_body = [&](std::string_view chunk) {
    seen.append(chunk);
    return true;
  };
  auto resp = HttpDo(Context::Background(), req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(seen, "part0;part1;part2;");
  // With on_body set the chunks go only to the callback and body stays empty.
  EXPECT_EQ(resp->body, "");

  // A callback that says stop ends the transfer without an error.
  int calls = 0;
  // ++calls < 1 is false on the first chunk, so the transfer stops after one call yet HttpDo still
  // succeeds.
  req.on_body = [&](std::string_view) { return ++calls < 1; };
  resp = HttpDo(Context::Background(), req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(calls, 1);
}

TEST_F(HttpClientTest, TimeoutAndCancellationEndTheCall) {
  HttpRequest req;
  req.url = Url("/slow");
  // 200 ms against a handler that sleeps up to 5 s before sending headers.
  req.timeout = 200ms;
  auto resp = HttpDo(Context::Background(), req);
  ASSERT_FALSE(resp);
  EXPECT_TRUE(Is(resp.error(), kHttpTimeout));
  EXPECT_EQ(resp.error().Text(),
            "Get \"" + req.url + "\": context deadline exceeded (Client.Timeout exceeded while awaiting headers)");

  // The next two calls are then expected to end with kCancelled and kDeadlineExceeded from their
  // contexts, not with kHttpTimeout.
  req.timeout = 0ms;
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // The timed-out call already reached the slow handler, so arrival is measured from this count.
  const int arrivedBefore = slowArrived_;
  auto fut = std::async(std::launch::async, [&, c = ctx] { return HttpDo(c, req); });
  // Cancelling only after arrival tests a request in flight, not one ended before it connected.
  EXPECT_TRUE(tests::WaitUntil([&] { return slowArrived_ > arrivedBefore; })) << "the request never arrived";
  auto start = std::chrono::steady_clock::now();
  cancel();
  ASSERT_EQ(fut.wait_for(4s), std::future_status::ready);  // the slow handler would take 5 s
  resp = fut.get();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  ASSERT_FALSE(resp);
  EXPECT_TRUE(Is(resp.error(), kCancelled));
  EXPECT_EQ(resp.error().Text(), "Get \"" + req.url + "\": context canceled");

  // A 150 ms deadline on the context gives kDeadlineExceeded, unlike the client's own timeout
  // above.
  auto [dctx, dcancel] = Context::WithTimeout(Context::Background(), 150ms);
  resp = HttpDo(dctx, req);
  ASSERT_FALSE(resp);
  EXPECT_TRUE(Is(resp.error(), kDeadlineExceeded));
}

TEST_F(HttpClientTest, RefusedConnectionReadsLikeADialError) {
  // Find a port nobody listens on: bind a socket without listening, note its port, close it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding to port 0 lets the system pick a free port, which getsockname then reads; once the
  // socket is closed nothing listens there.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int closed_port = ntohs(addr.sin_port);
  ::close(fd);
  HttpRequest req;
  req.url = "http://127.0.0.1:" + std::to_string(closed_port) + "/x";
  auto resp = HttpDo(Context::Background(), req);
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().Text(), "Get \"" + req.url + "\": dial tcp 127.0.0.1:" + std::to_string(closed_port) +
                                     ": connect: connection refused");
}

}  // namespace
}  // namespace brisklet
