/*
 * Tests the PreviewServer's two endpoints: /preview, which serves a media file with byte ranges,
 * conditional requests, HEAD and download headers, and /frame, which extracts one JPEG frame with
 * ffmpeg and keeps it in a FrameLRUCache. Around them sit the token, Host and Origin checks and
 * the AssetMiddleware that lets the interface's own server carry the same routes. Each test starts
 * a fresh server on a free port with a 100-entry cache, a fixed token and an ffmpeg path handed
 * over through a lambda, so a test can change it after Start. Shared media is made once per suite
 * under PrivateTmp, which is also TMPDIR, so leftover frame files can be counted. Free-standing
 * tests cover the LRU cache, the SPA route table and HTTP date parsing.
 */
#include "app/preview/preview_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "app/preview/frame_cache.h"
#include "net/file_response.h"
#include "preview/media_fixture.h"

namespace brisklet::app {

namespace {

using namespace brisklet::testing_media;

// Every request sent through Get carries this token in X-Brisklet-Token; a token of the same
// length made of other characters is refused in TokenAndCORS.
const std::string kToken = std::string(64, 'c');

class PreviewServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = PrivateTmp() / "preview";
    // folder.mp4 is a directory with a media name, used to show that directories answer 404 just
    // like missing files.
    fs::create_directories(dir / "folder.mp4");
    // 50 frames at 25 fps make a two-second clip, so ms=1000 falls inside it.
    MakeVideo(dir / "clip.mp4", "640x360", 50);
    // An MP3 is known by its tag; the bytes after it only need to be told apart.
    data = "ID3";
    // Indexes 3 to 999 bring the file to exactly 1000 bytes, the total the Content-Range headers
    // and the HEAD Content-Length expect.
    for (int i = 3; i < 1000; ++i) data.push_back(static_cast<char>('a' + i % 26));
    WriteText(dir / "song.mp3", data);
    // An upper-case extension in front of bytes that begin with an MP4 ftyp box; RequestErrors
    // expects it served as video/mp4.
    WriteText(dir / "UPPER.MP4", std::string("\0\0\0\x18", 4) + "ftypisom" + data);
    WriteText(dir / "notes.txt", data);
    // A symlink to the clip; the frame test expects the cache key to name the link's target, not
    // the link.
    fs::create_symlink(dir / "clip.mp4", dir / "link.mp4");
    // Names that promise media in front of files that are not.
    WriteText(dir / "accounts", "root:x:0:0:root:/root:/bin/bash\n");
    fs::create_symlink(dir / "accounts", dir / "passwd.mp4");
    fs::create_symlink(dir / "accounts", dir / "passwd.png");
    // MP3 bytes under a video name: both /preview and /frame refuse it with 403.
    fs::copy_file(dir / "song.mp3", dir / "song.mp4");
    // A FIFO with a media name; RequestErrors expects 403 for it rather than a read that waits for
    // a writer.
    ASSERT_EQ(::mkfifo((dir / "pipe.mp4").c_str(), 0600), 0);
  }
  void SetUp() override {
    // A fresh cache per test, so every size check starts from zero.
    cache = std::make_shared<FrameLRUCache>(100);
    server = std::make_unique<PreviewServer>(
        cache, [this] { return ffmpegPath; }, kToken);
    auto port = server->Start();
    ASSERT_TRUE(port) << port.error().Text();
    serverPort = *port;
    client = std::make_unique<httplib::Client>("127.0.0.1", *port);
  }
  static std::string Q(const std::string& path, const std::string& extra = "") {
    return "path=" + path + extra;  // test paths hold no characters that need escaping
  }
  httplib::Result Get(const std::string& target, httplib::Headers headers = {}) {
    // emplace adds the token next to any caller headers; tests that need no token, or a wrong one,
    // call client directly.
    headers.emplace("X-Brisklet-Token", kToken);
    return client->Get(target, headers);
  }

  static inline fs::path dir;
  static inline std::string data;
  std::string ffmpegPath;
  int serverPort = 0;
  std::shared_ptr<FrameLRUCache> cache;
  std::unique_ptr<PreviewServer> server;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(PreviewServerTest, ByteRanges) {
  const std::string song = "/preview?" + Q((dir / "song.mp3").string());
  struct Case {
    std::string range;
    int status;
    std::string contentRange;
    std::string body;
  };
  std::vector<Case> cases = {
      {"", 200, "", data},
      {"bytes=0-9", 206, "bytes 0-9/1000", data.substr(0, 10)},
      {"bytes=990-", 206, "bytes 990-999/1000", data.substr(990)},
      {"bytes=-5", 206, "bytes 995-999/1000", data.substr(995)},
      {"bytes=995-5000", 206, "bytes 995-999/1000", data.substr(995)},
      {"bytes=1000-", 416, "bytes */1000", "invalid range: failed to overlap\n"},
      {"bytes=1000-1200, 2000-", 416, "bytes */1000", "invalid range: failed to overlap\n"},
      {"bytes=0-99999,0-99999", 200, "", data},  // larger than the file: the file instead
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    httplib::Headers h;
    if (!c.range.empty()) h.emplace("Range", c.range);
    auto res = Get(song, h);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
    EXPECT_EQ(res->body, c.body);
    // A 416 answer carries plain error text, so its Content-Type and Accept-Ranges are not
    // checked.
    if (c.status != 416) {
      EXPECT_EQ(res->get_header_value("Content-Type"), "audio/mpeg");
      EXPECT_EQ(res->get_header_value("Accept-Ranges"), "bytes");
    }
  }
}

TEST_F(PreviewServerTest, SeveralRangesAnswerMultipart) {
  // Two disjoint ranges of three bytes each, 0-2 and 10-12, ask for a multipart answer.
  auto res = Get("/preview?" + Q((dir / "song.mp3").string()), {{"Range", "bytes=0-2, 10-12"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 206);
  std::string type = res->get_header_value("Content-Type");
  ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary=")) << type;
  // The boundary is everything after the first '=' in the type; the body must match the multipart
  // layout byte for byte, ending with the closing --boundary-- line.
  std::string b = type.substr(type.find('=') + 1);
  EXPECT_EQ(res->body, "--" + b + "\r\nContent-Range: bytes 0-2/1000\r\nContent-Type: audio/mpeg\r\n\r\n" +
                           data.substr(0, 3) + "\r\n--" + b +
                           "\r\nContent-Range: bytes 10-12/1000\r\nContent-Type: audio/mpeg\r\n\r\n" +
                           data.substr(10, 3) + "\r\n--" + b + "--\r\n");
  // Content-Length counts the whole multipart body, delimiters and part headers included.
  EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(res->body.size()));
}

// A download link saves the clip under its own name; a plain request stays inline for players.
TEST_F(PreviewServerTest, DownloadAsksTheBrowserToSaveTheFile) {
  // download=1 adds an attachment disposition naming the file; the body is still the whole file.
  auto saved = Get("/preview?" + Q((dir / "song.mp3").string(), "&download=1"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 200);
  EXPECT_EQ(saved->get_header_value("Content-Disposition"),
            "attachment; filename=\"song.mp3\"; filename*=UTF-8''song.mp3");
  EXPECT_EQ(saved->body, data);
  auto inline_ = Get("/preview?" + Q((dir / "song.mp3").string()));
  ASSERT_TRUE(inline_);
  EXPECT_FALSE(inline_->has_header("Content-Disposition"));

  // Names with quotes, line breaks or non-ASCII letters cannot break out of the header.
  struct Case {
    std::string name, want;
  };
  for (const auto& c : std::vector<Case>{
           {"clip one.mp4", "attachment; filename=\"clip one.mp4\"; filename*=UTF-8''clip%20one.mp4"},
           {"a\"b\\c.mp4", "attachment; filename=\"a_b_c.mp4\"; filename*=UTF-8''a%22b%5Cc.mp4"},
           {"x\r\nSet-Cookie: y.mp4",
            "attachment; filename=\"x__Set-Cookie: y.mp4\"; filename*=UTF-8''x%0D%0ASet-Cookie%3A%20y.mp4"},
           {"corte ção.mp4", "attachment; filename=\"corte ____o.mp4\"; filename*=UTF-8''corte%20%C3%A7%C3%A3o.mp4"},
           {"", "attachment; filename=\"download\"; filename*=UTF-8''"},
       }) {
    // Each case shows both forms: the quoted filename turns quote, backslash, CR, LF and every
    // non-ASCII byte into '_' (ç and ã are two UTF-8 bytes each, hence four underscores), while
    // filename* percent-encodes the UTF-8 bytes, spaces and colons included; an empty name falls
    // back to download.
    EXPECT_EQ(net::AttachmentDisposition(c.name), c.want) << c.name;
  }
}

TEST_F(PreviewServerTest, ConditionalRequestsAndHead) {
  const std::string song = "/preview?" + Q((dir / "song.mp3").string());
  auto first = Get(song);
  ASSERT_TRUE(first);
  std::string lastModified = first->get_header_value("Last-Modified");
  // Last-Modified must parse as an HTTP date, because it is sent back below as the exact
  // validator.
  ASSERT_TRUE(net::ParseHTTPDate(lastModified)) << lastModified;

  // Returning the same date gives 304 with an empty body; a 2001 date is older than the file, so a
  // full 200 follows.
  auto notModified = Get(song, {{"If-Modified-Since", lastModified}});
  ASSERT_TRUE(notModified);
  EXPECT_EQ(notModified->status, 304);
  EXPECT_EQ(notModified->body, "");
  auto modified = Get(song, {{"If-Modified-Since", "Mon, 01 Jan 2001 00:00:00 GMT"}});
  EXPECT_EQ(modified->status, 200);

  // If-Range with the current date keeps the range as 206; with an older date the server ignores
  // Range and sends the whole file as 200.
  auto rangeKept = Get(song, {{"Range", "bytes=0-1"}, {"If-Range", lastModified}});
  EXPECT_EQ(rangeKept->status, 206);
  auto rangeDropped = Get(song, {{"Range", "bytes=0-1"}, {"If-Range", "Mon, 01 Jan 2001 00:00:00 GMT"}});
  EXPECT_EQ(rangeDropped->status, 200);
  EXPECT_EQ(rangeDropped->body, data);
  // An If-Unmodified-Since date earlier than the file's time fails with 412.
  EXPECT_EQ(Get(song, {{"If-Unmodified-Since", "Mon, 01 Jan 2001 00:00:00 GMT"}})->status, 412);

  // No entity tag is sent for files: only "*" in a tag list matches.
  struct TagCase {
    const char* header;
    const char* value;
    int status;
  };
  // Tag lists are comma-separated with optional spaces, and a '*' anywhere in them matches:
  // If-Match "abc" , * passes with 200, and If-None-Match "x",* answers 304.
  for (const TagCase& c : {TagCase{"If-Match", "*", 200}, TagCase{"If-Match", "\"abc\"", 412},
                           TagCase{"If-Match", "\"abc\" , *", 200}, TagCase{"If-None-Match", "*", 304},
                           TagCase{"If-None-Match", "\"abc\"", 200}, TagCase{"If-None-Match", " \"x\",* ", 304}}) {
    auto res = Get(song, {{c.header, c.value}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.header << ": " << c.value;
  }

  // HEAD reports the file's 1000 bytes in Content-Length but sends no body; the token is passed by
  // hand because Get only sends GET.
  auto head = client->Head(song, {{"X-Brisklet-Token", kToken}});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), "1000");
  EXPECT_EQ(head->body, "");
}

TEST_F(PreviewServerTest, TokenAndCORS) {
  const std::string song = "/preview?" + Q((dir / "song.mp3").string());
  // Without any token the answer is 401 and carries no CORS header.
  auto none = client->Get(song);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 401);
  EXPECT_FALSE(none->has_header("Access-Control-Allow-Origin")) << "no CORS without the token";
  // A token of the right length but the wrong characters is refused, while the right token as a
  // query parameter is accepted.
  EXPECT_EQ(client->Get(song, {{"X-Brisklet-Token", std::string(64, 'd')}})->status, 401);
  EXPECT_EQ(client->Get(song + "&token=" + kToken)->status, 200);
  // No cookie: browsers send cookies to every port of 127.0.0.1, so one would prove nothing.
  EXPECT_EQ(client->Get(song, {{"Cookie", "brisklet_token=" + kToken}})->status, 401);
  // A Host other than the server's own address is refused with 403 even when the token is valid.
  EXPECT_EQ(client->Get(song, {{"Host", "evil.example"}, {"X-Brisklet-Token", kToken}})->status, 403);

  // A preflight OPTIONS answers 204 with an empty body; without an Origin header no Allow-Origin
  // is added.
  auto options = client->Options(song + "&token=" + kToken);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->status, 204);
  EXPECT_EQ(options->body, "");
  EXPECT_FALSE(options->has_header("Access-Control-Allow-Origin")) << "no Origin, no CORS";
  EXPECT_FALSE(Get(song)->has_header("Access-Control-Allow-Origin"));

  // The interface's server hands a request of its page to the middleware: its port is the origin.
  const std::string appOrigin = "http://127.0.0.1:5555";
  // Until AssetMiddleware has seen a page request, no origin is known, so any Origin header gets
  // 403.
  EXPECT_EQ(Get(song, {{"Origin", appOrigin}})->status, 403) << "before the interface is known";
  httplib::Request page;
  page.method = "GET";
  page.path = "/";
  page.headers.emplace("Host", "127.0.0.1:5555");
  httplib::Response pageRes;
  EXPECT_FALSE(server->AssetMiddleware(page, pageRes));

  auto preflight = client->Options(song + "&token=" + kToken, {{"Origin", appOrigin}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  // From then on the preflight from that origin is allowed and names GET and HEAD, the Range
  // request header and the response headers a page script may read.
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), appOrigin);
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Methods"), "GET, HEAD");
  EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Headers"), "Range");
  EXPECT_EQ(preflight->get_header_value("Access-Control-Expose-Headers"),
            "Content-Range, Accept-Ranges, Content-Length");
  // localhost on the same port counts as the same origin and is echoed back exactly as it was
  // sent.
  EXPECT_EQ(Get(song, {{"Origin", "http://localhost:5555"}})->get_header_value("Access-Control-Allow-Origin"),
            "http://localhost:5555");
  // Another port, another host, or the opaque null origin are all refused with 403 and no CORS
  // header.
  for (const std::string foreign : {"http://127.0.0.1:5556", "https://evil.example", "null"}) {
    auto res = Get(song, {{"Origin", foreign}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403) << foreign;
    EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin")) << foreign;
  }
}

TEST_F(PreviewServerTest, RequestErrors) {
  struct Case {
    std::string target;
    int status;
    std::string body;
  };
  const std::string clip = (dir / "clip.mp4").string();
  // Missing parameters give 400, wrong file kinds 403, missing files and directories 404; ms must
  // be a non-negative whole number, so -5 and 1.5 are both refused.
  std::vector<Case> cases = {
      {"/preview", 400, "missing path\n"},
      {"/preview?" + Q((dir / "notes.txt").string()), 403, "file type not allowed\n"},
      {"/preview?" + Q((dir / "nothing.mp4").string()), 404, "file not found\n"},
      {"/preview?" + Q((dir / "folder.mp4").string()), 404, "file not found\n"},
      {"/frame?" + Q(clip), 400, "missing path or ms\n"},
      {"/frame?" + Q(clip, "&ms=-5"), 400, "invalid ms\n"},
      {"/frame?" + Q(clip, "&ms=1.5"), 400, "invalid ms\n"},
      {"/frame?" + Q((dir / "song.mp3").string(), "&ms=0"), 403, "file type not allowed\n"},
      {"/frame?" + Q((dir / "folder.mp4").string(), "&ms=0"), 404, "file not found\n"},
      {"/elsewhere", 404, "404 page not found\n"},
      // What is served is what the file holds, whatever its name or link says.
      {"/preview?" + Q((dir / "passwd.mp4").string()), 403, "file type not allowed\n"},
      {"/preview?" + Q((dir / "passwd.png").string()), 403, "file type not allowed\n"},
      {"/preview?" + Q((dir / "song.mp4").string()), 403, "file type not allowed\n"},
      {"/preview?" + Q((dir / "pipe.mp4").string()), 403, "file type not allowed\n"},
      {"/frame?" + Q((dir / "passwd.mp4").string(), "&ms=0"), 403, "file type not allowed\n"},
      {"/frame?" + Q((dir / "song.mp4").string(), "&ms=0"), 403, "file type not allowed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto res = Get(c.target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body, c.body);
  }
  // The upper-case name still serves, typed as video/mp4.
  auto upper = Get("/preview?" + Q((dir / "UPPER.MP4").string()));
  EXPECT_EQ(upper->status, 200);
  EXPECT_EQ(upper->get_header_value("Content-Type"), "video/mp4");
}

TEST_F(PreviewServerTest, FramesAreExtractedCachedAndLeaveNoTemporaryFile) {
  // Counts leftover frame files before the request so the final check does not depend on earlier
  // tests.
  int before = CountWithPrefix(PrivateTmp(), "brisklet_frame_");
  auto res = Get("/frame?" + Q((dir / "link.mp4").string(), "&ms=1000"));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(res->get_header_value("Content-Type"), "image/jpeg");
  EXPECT_EQ(res->get_header_value("Cache-Control"), "public, max-age=3600");
  EXPECT_TRUE(IsJPEG(res->body));
  ASSERT_EQ(cache->Size(), 1u);
  // The key is the resolved path, a colon and the millisecond, for example <dir>/clip.mp4:1000, so
  // the link and the clip share one entry.
  ASSERT_TRUE(cache->Get((dir / "clip.mp4").string() + ":1000")) << "keyed by the link's target";

  // A hit never runs the tool: a broken ffmpeg path still answers from the cache.
  ffmpegPath = "/nonexistent/ffmpeg";
  auto hit = Get("/frame?" + Q((dir / "clip.mp4").string(), "&ms=1000"));
  EXPECT_EQ(hit->status, 200);
  EXPECT_EQ(hit->body, res->body);

  // A new time is a miss, so the missing ffmpeg must run and fail: 500, no cache entry and no
  // temporary frame file left in TMPDIR.
  auto failed = Get("/frame?" + Q((dir / "clip.mp4").string(), "&ms=500"));
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(failed->body, "frame extraction failed\n");
  EXPECT_EQ(cache->Size(), 1u) << "a failure caches nothing";
  EXPECT_EQ(CountWithPrefix(PrivateTmp(), "brisklet_frame_"), before);
}

// Polls cond every 20 ms for up to limit.
template <typename F>
bool Eventually(F cond, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  // cond is checked once more after the deadline, so a condition that turns true at the last
  // moment still counts.
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

TEST_F(PreviewServerTest, AFrameRequestThePageAbandonsStopsItsFfmpeg) {
  const fs::path pidFile = dir / "slow-ffmpeg.pid";
  fs::remove(pidFile);
  ffmpegPath = WriteScript(dir, "slow-ffmpeg", "echo $$ > '" + pidFile.string() + "'\nexec sleep 30\n").string();

  // Close-on-exec: the stand-in ffmpeg must not inherit the page's end of the connection.
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(serverPort));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  const std::string request = "GET /frame?" + Q((dir / "clip.mp4").string(), "&ms=2000") +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(serverPort) +
                              "\r\nX-Brisklet-Token: " + kToken + "\r\n\r\n";
  // A raw socket lets the test close the connection in the middle of the request without waiting
  // for the answer.
  ASSERT_EQ(::send(sock, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));

  pid_t pid = 0;
  // The pid file appearing shows that extraction has started before the connection is closed.
  ASSERT_TRUE(Eventually([&] {
    std::ifstream in(pidFile);
    return static_cast<bool>(in >> pid) && pid > 0;
  })) << "ffmpeg never started";
  ::close(sock);
  // kill with signal 0 only tests whether the process exists; it fails once the server has stopped
  // ffmpeg, and the abandoned request leaves the cache empty.
  EXPECT_TRUE(Eventually([&] { return ::kill(pid, 0) != 0; })) << "ffmpeg still runs after the page left";
  EXPECT_EQ(cache->Size(), 0u);
}

TEST(FrameLRUCacheTest, EvictsTheLeastRecentlyUsed) {
  // Capacity 100: k0 to k99 fill it. Reading k0 makes k1 the oldest, replacing k5 keeps the size
  // at 100, k100 evicts k1 and k101 then evicts k2.
  FrameLRUCache cache(100);
  for (int i = 0; i < 100; ++i) cache.Store("k" + std::to_string(i), "v" + std::to_string(i));
  ASSERT_TRUE(cache.Get("k0"));  // refreshed: k1 is now the oldest
  cache.Store("k5", "new");      // replacing never evicts
  EXPECT_EQ(cache.Size(), 100u);
  cache.Store("k100", "v100");
  EXPECT_EQ(cache.Size(), 100u);
  EXPECT_FALSE(cache.Get("k1"));
  EXPECT_EQ(*cache.Get("k0"), "v0");
  EXPECT_EQ(*cache.Get("k5"), "new");
  cache.Store("k101", "v101");
  EXPECT_FALSE(cache.Get("k2"));
}

TEST(SPARouteTest, Table) {
  struct Case {
    const char* method;
    const char* path;
    bool want;
  };
  // Only GET and HEAD qualify; /assets/, /favicon.ico, /@vite and /__bridge paths go to the file
  // server, while a dot in an earlier segment, as in /v1.2/history, still counts as a route.
  for (const Case& c : std::vector<Case>{{"GET", "/history/42", true},
                                         {"HEAD", "/", true},
                                         {"GET", "/assets/index.js", false},
                                         {"GET", "/favicon.ico", false},
                                         {"GET", "/@vite/client", false},
                                         {"GET", "/__bridge/events", false},
                                         {"POST", "/history/42", false},
                                         {"GET", "/v1.2/history", true}}) {
    EXPECT_EQ(isSPARoute(c.method, c.path), c.want) << c.method << " " << c.path;
  }
}

// Connections that send half a request header and then nothing give their workers back soon,
// so the interface's own requests still get through (they used to wait an hour).
TEST_F(PreviewServerTest, HalfSentRequestsDoNotHoldTheWorkers) {
  std::vector<int> stalled;
  // Seventy connections each send half a header and then stall; the late request below only gets
  // its answer if the server frees workers from such connections.
  for (int i = 0; i < 70; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server->Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string half = "GET /preview HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    ASSERT_EQ(::write(fd, half.data(), half.size()), static_cast<ssize_t>(half.size()));
    stalled.push_back(fd);
  }
  httplib::Client late("127.0.0.1", server->Port());
  // Sixty seconds bounds how long the late client waits for a worker to come free.
  late.set_read_timeout(60, 0);
  auto res = late.Get("/preview?" + Q((dir / "song.mp3").string()), {{"X-Brisklet-Token", kToken}});
  ASSERT_TRUE(res) << "no worker came free";
  EXPECT_EQ(res->status, 200);
  // The stalled sockets are closed only after the late request has been answered, so they stay
  // open the whole time it waits.
  for (int fd : stalled) ::close(fd);
}

// The asset middleware in front of a stand-in file server that echoes the path it was given.
TEST_F(PreviewServerTest, AssetMiddlewareRoutes) {
  httplib::Server assets;
  // The middleware gets first say: Handled ends the request, and Unhandled passes it on, possibly
  // with a rewritten path, to the echo handler.
  assets.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return server->AssetMiddleware(req, res) ? httplib::Server::HandlerResponse::Handled
                                             : httplib::Server::HandlerResponse::Unhandled;
  });
  assets.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("asset:" + req.path, "text/plain");
  });
  // Binds to any free port, then serves on its own thread until stop below.
  int port = assets.bind_to_any_port("127.0.0.1");
  std::thread t([&] { assets.listen_after_bind(); });
  httplib::Client c("127.0.0.1", port);
  struct Case {
    std::string method, target;
    int status;
    std::string body;
  };
  // SPA routes are rewritten to /, so the echo answers asset:/; asset, /@ and /__ paths pass
  // through unchanged; /preview and /frame with extra segments give 404; POST to /preview gives
  // 405; media needs the token just as on the preview port.
  std::vector<Case> cases = {
      {"GET", "/history/abc", 200, "asset:/"},
      {"GET", "/assets/app.css", 200, "asset:/assets/app.css"},
      {"GET", "/@vite/client", 200, "asset:/@vite/client"},
      {"GET", "/__x/y", 200, "asset:/__x/y"},
      {"GET", "/preview/x.mp4", 404, "404 page not found\n"},
      {"GET", "/frame/1", 404, "404 page not found\n"},
      {"POST", "/preview?token=" + kToken, 405, "method not allowed\n"},
      {"GET", "/frame?" + Q((dir / "song.mp3").string(), "&ms=1") + "&token=" + kToken, 403, "file type not allowed\n"},
      {"GET", "/preview?" + Q((dir / "song.mp3").string()) + "&token=" + kToken, 200, data},
      // The interface's origin serves its files to anyone, but media only with the token.
      {"GET", "/preview?" + Q((dir / "song.mp3").string()), 401, "missing or invalid token\n"},
      {"GET", "/frame?" + Q((dir / "clip.mp4").string(), "&ms=1"), 401, "missing or invalid token\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.method + " " + k.target);
    auto res = k.method == "GET" ? c.Get(k.target) : c.Post(k.target, "", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, k.status);
    EXPECT_EQ(res->body, k.body);
  }
  auto ranged =
      c.Get("/preview?" + Q((dir / "song.mp3").string()), {{"Range", "bytes=1-2"}, {"X-Brisklet-Token", kToken}});
  EXPECT_EQ(ranged->status, 206);
  EXPECT_EQ(ranged->body, data.substr(1, 2));
  // stop makes listen_after_bind return, so the thread can be joined.
  assets.stop();
  t.join();
}

TEST(HTTPDateTest, ThreeFormsParseAndFormatRoundTrips) {
  // 784111777 seconds after the epoch is the date shown, and formatting writes it in the fixed GMT
  // form.
  EXPECT_EQ(net::FormatHTTPDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  // The three accepted forms, the fixed GMT form, the dashed form with a two-digit year and the
  // asctime form with a space-padded day, all parse to the same time.
  for (const char* s :
       {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"}) {
    EXPECT_EQ(net::ParseHTTPDate(s), std::optional<std::time_t>(784111777)) << s;
  }
  EXPECT_FALSE(net::ParseHTTPDate("yesterday"));
}

}  // namespace
}  // namespace brisklet::app
