#include "net/web_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

#include "support/wait_until.h"

using namespace brisklet;
using bridge::json;
using bridge::ojson;

namespace {

class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    methods = std::make_shared<bridge::MethodTable>();
    events = std::make_shared<bridge::EventHub>();
    methods->Register("Echo", [](const json& args) -> Result<ojson> { return ojson(args); });
    methods->Register(
        "Boom", [](const json&) -> Result<ojson> { return Fail("transcription tx-1 not found or already finished"); });
    // Holds its worker until the test lets it go.
    methods->Register("Slow", [this](const json&) -> Result<ojson> {
      slowEntered = true;
      slowRelease.wait();
      return ojson("slow");
    });
    server = std::make_unique<WebServer>(methods, events, NewLaunchToken());
    auto port = server->Start(0);
    ASSERT_TRUE(port.has_value());
    client = std::make_unique<httplib::Client>("127.0.0.1", *port);
  }
  httplib::Headers Auth() { return {{"X-Brisklet-Token", server->Token()}}; }

  // Declared before the server so they outlive a Slow call it is still running.
  std::atomic<bool> slowEntered{false};
  std::latch slowRelease{1};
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
  std::vector<Case> cases = {
      {"result", "/__bridge/call/Echo", "[1,\"a\"]", Auth(), 200, R"({"result":[1,"a"]})"},
      {"error text unchanged", "/__bridge/call/Boom", "[]", Auth(), 200,
       R"({"error":"transcription tx-1 not found or already finished"})"},
      {"unknown method", "/__bridge/call/Nope", "[]", Auth(), 404, ""},
      {"body not an array", "/__bridge/call/Echo", "{\"a\":1}", Auth(), 400, ""},
      {"no token", "/__bridge/call/Echo", "[]", {}, 401, ""},
      {"wrong token", "/__bridge/call/Echo", "[]", {{"X-Brisklet-Token", std::string(64, 'a')}}, 401, ""},
      // A page of another local server receives no token and cannot set the header without a
      // refused preflight; a token in the query or a cookie proves nothing for a call.
      {"token as query", "/__bridge/call/Echo?token=" + tok, "[]", {}, 401, ""},
      {"token as cookie", "/__bridge/call/Echo", "[]", {{"Cookie", "x=1; brisklet_token=" + tok}}, 401, ""},
      {"foreign host", "/__bridge/call/Echo", "[]", {{"X-Brisklet-Token", tok}, {"Host", "evil.example:80"}}, 403, ""},
      {"foreign origin",
       "/__bridge/call/Echo",
       "[]",
       {{"X-Brisklet-Token", tok}, {"Origin", "http://127.0.0.1:1"}},
       403,
       ""},
      {"own origin",
       "/__bridge/call/Echo",
       "[]",
       {{"X-Brisklet-Token", tok}, {"Origin", "http://127.0.0.1:" + std::to_string(server->Port())}},
       200,
       R"({"result":[]})"},
  };
  for (const auto& c : cases) {
    auto res = client->Post(c.path, c.headers, c.body, "application/json");
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    if (!c.answer.empty()) {
      EXPECT_EQ(res->body, c.answer) << c.name;
    }
  }
}

TEST_F(WebServerTest, SlowMethodDoesNotBlockOthers) {
  auto slow = std::async(std::launch::async, [&] {
    httplib::Client c("127.0.0.1", server->Port());
    return c.Post("/__bridge/call/Slow", Auth(), "[]", "application/json");
  });
  EXPECT_TRUE(tests::WaitUntil([&] { return slowEntered.load(); }));
  // Answered while the slow call still holds its worker; a server that queued it behind the slow
  // call would leave it unanswered until the read time-out.
  client->set_read_timeout(10, 0);
  auto fast = client->Post("/__bridge/call/Echo", Auth(), "[]", "application/json");
  slowRelease.count_down();
  ASSERT_TRUE(fast) << "fast call waited for the slow one";
  EXPECT_EQ(fast->status, 200);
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
    c.Get("/__bridge/events", Auth(), [&](const char* data, size_t n) {
      buf.append(data, n);
      if (buf.find("\n\n") != std::string::npos && buf.find("data:") != std::string::npos) {
        if (!done.exchange(true)) got.set_value(buf);
        return false;
      }
      return true;
    });
  });
  // Emit until the subscriber is attached and receives one.
  auto fut = got.get_future();
  for (int i = 0; i < 50 && fut.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
    events->Emit("transcription:tx-1:progress", ojson{{"progress", 5}, {"status", "processing"}});
  }
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_NE(
      fut.get().find(R"(data: {"name":"transcription:tx-1:progress","data":{"progress":5,"status":"processing"}})"),
      std::string::npos);
  reader.join();
}

TEST_F(WebServerTest, InterfaceFilesSetNoCookieAndEventsNeedTheToken) {
  for (const std::string& path : std::vector<std::string>{"/", "/?token=" + server->Token(), "/transcription/abc"}) {
    auto page = client->Get(path.c_str());
    ASSERT_TRUE(page) << path;
    EXPECT_TRUE(page->status == 200 || page->status == 404) << path;  // 404: no interface embedded
    EXPECT_FALSE(page->has_header("Set-Cookie")) << path;
  }
  auto events = client->Get("/__bridge/events");
  ASSERT_TRUE(events);
  EXPECT_EQ(events->status, 401);
}

// A browser offers brotli and gzip; compressing a long reply would cost seconds for nothing on the
// loopback connection, so replies and interface files arrive as they are.
TEST_F(WebServerTest, RepliesAndFilesAreSentUncompressedWhateverTheClientAccepts) {
  ojson words = ojson::array();
  for (int i = 0; i < 20000; ++i) words.push_back({{"text", "word"}, {"startMs", i * 500}, {"endMs", i * 500 + 400}});
  methods->Register("Long", [words](const json&) -> Result<ojson> { return words; });
  client->set_decompress(false);
  httplib::Headers offer = Auth();
  offer.emplace("Accept-Encoding", "gzip, deflate, br, zstd");

  auto call = client->Post("/__bridge/call/Long", offer, "[]", "application/json");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->status, 200);
  EXPECT_FALSE(call->has_header("Content-Encoding")) << call->get_header_value("Content-Encoding");
  EXPECT_EQ(call->body, ojson({{"result", words}}).dump());

  auto page = client->Get("/", offer);
  ASSERT_TRUE(page);
  if (page->status == 200) {  // only when an interface is embedded
    EXPECT_FALSE(page->has_header("Content-Encoding")) << page->get_header_value("Content-Encoding");
    EXPECT_NE(page->body.find("<"), std::string::npos);
  }
}

TEST_F(WebServerTest, HostileBodiesAreRefusedAndTheServerKeepsAnswering) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto nested = client->Post("/__bridge/call/Echo", Auth(), deep, "application/json");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->status, 400);
  EXPECT_NE(nested->body.find("nested deeper than 512"), std::string::npos);
  // Brackets inside strings are text, not nesting.
  const std::string quoted = "[\"" + std::string(2000, '[') + "\"]";
  auto text = client->Post("/__bridge/call/Echo", Auth(), quoted, "application/json");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->status, 200);

  auto after = client->Post("/__bridge/call/Echo", Auth(), "[1]", "application/json");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, R"({"result":[1]})");
}

// A plain TCP connection to the server, for requests no ordinary client sends.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    timeval limit{10, 0};  // a server that stops reading never blocks the test for good
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  ~RawConnection() { ::close(fd_); }
  bool Connected() const { return connected_; }
  // Sends text unless the server has answered first; false when it answered or the send failed.
  bool Send(std::string_view text) {
    if (Answered()) return false;
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
      sent_ += static_cast<size_t>(n);
    }
    return true;
  }
  bool Answered(int waitMs = 0) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, waitMs) > 0;
  }
  // What the server sent until it closed the connection or went quiet for waitMs.
  std::string Read(int waitMs = 5000) {
    std::string out;
    char buf[4096];
    while (Answered(waitMs)) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  size_t Sent() const { return sent_; }

 private:
  int fd_;
  bool connected_ = false;
  size_t sent_ = 0;
};

std::string CallHead(int port, const std::string& token, const std::string& framing) {
  return "POST /__bridge/call/Echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nX-Brisklet-Token: " + token + "\r\nContent-Type: application/json\r\n" + framing + "\r\n";
}

// Bodies above the cap are refused whatever their framing, and the server stops reading them at
// the cap instead of holding them: a chunked body that never ends is answered 413 long before it
// is all sent, and an announced length above the cap before a byte of the body is sent.
TEST_F(WebServerTest, BodiesAboveTheCapAreRefusedWithoutBeingRead) {
  const int port = server->Port();
  {
    RawConnection chunked(port);
    ASSERT_TRUE(chunked.Connected());
    ASSERT_TRUE(chunked.Send(CallHead(port, server->Token(), "Transfer-Encoding: chunked\r\n")));
    const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
    constexpr size_t kGiveUp = 4 * kMaxBodyBytes;
    while (chunked.Sent() < kGiveUp && chunked.Send(chunk)) {
    }
    if (!chunked.Answered()) chunked.Send("0\r\n\r\n");
    const std::string answer = chunked.Read();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer.substr(0, 200);
    EXPECT_LT(chunked.Sent(), kGiveUp) << "the server read the whole body";
  }
  {
    RawConnection announced(port);
    ASSERT_TRUE(announced.Send(
        CallHead(port, server->Token(), "Content-Length: " + std::to_string(200 * 1024 * 1024) + "\r\n")));
    const std::string answer = announced.Read();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer.substr(0, 200);
  }
  {
    // Under the cap a chunked body is an ordinary call.
    RawConnection small(port);
    ASSERT_TRUE(
        small.Send(CallHead(port, server->Token(), "Transfer-Encoding: chunked\r\n") + "3\r\n[4]\r\n0\r\n\r\n"));
    const std::string answer = small.Read(1000);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_NE(answer.find(R"({"result":[4]})"), std::string::npos) << answer;
  }
  // Bodies sent where no call reads them are refused before they are read too.
  RawConnection stray(port);
  ASSERT_TRUE(stray.Send("POST /index.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                         "\r\nTransfer-Encoding: chunked\r\n\r\n"));
  EXPECT_TRUE(stray.Read().starts_with("HTTP/1.1 405"));

  auto after = client->Post("/__bridge/call/Echo", Auth(), "[1]", "application/json");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, R"({"result":[1]})");
}

// A browser opens connections before it has requests for them: one that waits a while before its
// first request is still answered.
TEST_F(WebServerTest, ConnectionOpenedAheadOfItsRequestIsAnswered) {
  RawConnection early(server->Port());
  ASSERT_TRUE(early.Connected());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the idle spell being tested
  ASSERT_TRUE(early.Send(CallHead(server->Port(), server->Token(), "Content-Length: 3\r\n") + "[5]"));
  const std::string answer = early.Read(1000);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
}

TEST_F(WebServerTest, LongErrorTextsAreCut) {
  methods->Register("EchoError", [](const json& args) -> Result<ojson> {
    return Failf("transcription {} not found", args[0].get<std::string>());
  });
  const std::string id(2 * 1024 * 1024, 'i');
  auto res = client->Post("/__bridge/call/EchoError", Auth(), json::array({id}).dump(), "application/json");
  ASSERT_TRUE(res);
  auto body = json::parse(res->body);
  std::string text = body["error"].get<std::string>();
  EXPECT_LE(text.size(), kMaxErrorTextBytes + 3);
  EXPECT_TRUE(text.starts_with("transcription iii"));
  EXPECT_TRUE(text.ends_with("…"));
  EXPECT_EQ(CutText("añb", 2), "a…");  // never half a character
}

// Opens an event stream on its own connection; returns once the server answered its headers.
struct OpenStream {
  std::unique_ptr<httplib::Client> client;
  std::thread reader;
  std::promise<int> status;
  std::atomic<bool> stop{false};
};

std::unique_ptr<OpenStream> OpenEvents(int port, const std::string& token) {
  auto s = std::make_unique<OpenStream>();
  s->client = std::make_unique<httplib::Client>("127.0.0.1", port);
  s->client->set_read_timeout(30, 0);
  auto* raw = s.get();
  s->reader = std::thread([raw, token] {
    bool told = false;
    auto res = raw->client->Get(("/__bridge/events?token=" + token).c_str(), httplib::Headers{},
                                [raw, &told](const httplib::Response& r) {
                                  raw->status.set_value(r.status);
                                  told = true;
                                  return r.status == 200;
                                },
                                [raw](const char*, size_t) { return !raw->stop.load(); });
    if (!told) raw->status.set_value(res ? res->status : -1);
  });
  return s;
}

TEST_F(WebServerTest, EventStreamsCannotExhaustTheWorkers) {
  std::vector<std::unique_ptr<OpenStream>> streams;
  int accepted = 0, refused = 0;
  for (int i = 0; i < 200; ++i) {
    streams.push_back(OpenEvents(server->Port(), server->Token()));
    int status = streams.back()->status.get_future().get();
    if (status == 200) ++accepted;
    if (status == 503) ++refused;
  }
  EXPECT_EQ(accepted, static_cast<int>(kMaxEventStreams));
  EXPECT_EQ(refused, 200 - static_cast<int>(kMaxEventStreams));

  httplib::Client caller("127.0.0.1", server->Port());
  caller.set_read_timeout(5, 0);
  auto res = caller.Post("/__bridge/call/Echo", Auth(), "[7]", "application/json");
  ASSERT_TRUE(res) << "a call found no free worker";
  EXPECT_EQ(res->body, R"({"result":[7]})");

  for (auto& s : streams) s->stop = true;
  for (auto& s : streams) s->client->stop();
  for (auto& s : streams) s->reader.join();
}

TEST_F(WebServerTest, ClosedStreamIsNoticedWithoutWaitingForThePing) {
  auto stream = OpenEvents(server->Port(), server->Token());
  ASSERT_EQ(stream->status.get_future().get(), 200);
  ASSERT_EQ(events->ListenerCount(), 1u);
  stream->stop = true;
  stream->client->stop();
  stream->reader.join();
  // The ping comes every 15 s; the hang-up must be seen long before that.
  EXPECT_TRUE(tests::WaitUntil([&] { return events->ListenerCount() == 0; }));
}

TEST_F(WebServerTest, StopEndsOpenEventStreamsAtOnce) {
  auto stream = OpenEvents(server->Port(), server->Token());
  ASSERT_EQ(stream->status.get_future().get(), 200);
  auto stopped = std::async(std::launch::async, [&] { server->Stop(); });
  // Before, the stream's worker slept until its next 15 s ping.
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  stopped.wait();
  stream->reader.join();
}

}  // namespace
