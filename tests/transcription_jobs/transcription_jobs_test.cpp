/*
 * Exercises the transcription job machinery both directly and through the bridge. The progress
 * throttle, the frame milestone tracker, the running-jobs board and the system language tag are
 * tested on their own. BridgeTest wires an App with a shared method table and event hub behind a
 * real WebServer. Tests call methods over HTTP with the launch token, while an EventStream thread
 * reads the server-sent events into a list that tests wait on and filter by name. Job events are
 * named "transcription:<id>:<kind>", so each test builds that prefix from the id the call returns.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <condition_variable>
#include <functional>
#include <regex>
#include <thread>

#include "app/core/progress_throttle.h"
#include "app/system/methods.h"
#include "app/transcription/methods.h"
#include "app/transcription/transcription_jobs.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "infrastructure/userdata/workspace.h"
#include "net/web_server.h"
#include "support/wait_until.h"
#include "txsupport/tx_support.h"

using namespace brisklet;
using namespace brisklet::app;
using bridge::json;
using txtest::TempDir;
namespace fs = std::filesystem;

namespace {

// A key may emit when forced or when at least 100 ms have passed since its last emitted event. The
// forced emit at 10 counts, so 60 is refused. 110 passes, and 209 is refused at 99 ms after it.
// 210 passes because the distance is still measured from 110.
TEST(ProgressThrottle, OnePerKeyEvery100ms) {
  ProgressThrottle t;
  auto at = [](int ms) { return ProgressThrottle::Clock::time_point(std::chrono::milliseconds(ms)); };
  EXPECT_TRUE(t.shouldEmit("a", at(0), false));
  EXPECT_TRUE(t.shouldEmit("a", at(10), true)) << "forced";
  EXPECT_FALSE(t.shouldEmit("a", at(60), false)) << "50 ms after the forced one";
  EXPECT_TRUE(t.shouldEmit("b", at(60), false)) << "keys are independent";
  EXPECT_TRUE(t.shouldEmit("a", at(110), false));
  EXPECT_FALSE(t.shouldEmit("a", at(209), false));
  EXPECT_TRUE(t.shouldEmit("a", at(210), false)) << "a refusal records nothing";

  // The first call for a key on a new throttle has no history and passes. Braced-list elements are
  // evaluated left to right, so 50 is measured from 0 (refused) and 120 from 0 as well (passes).
  ProgressThrottle fresh;
  EXPECT_EQ((std::vector<bool>{fresh.shouldEmit("k", at(0), false), fresh.shouldEmit("k", at(50), false),
                               fresh.shouldEmit("k", at(120), false)}),
            (std::vector<bool>{true, false, true}));
}

// Reach returns the milestones newly passed by a percent, each at most once. 0 gives {0}, 20 gives
// none, and 60 gives 25 and 50. A step back to 50 gives nothing, and 100 adds only 75, since the
// list holds 0, 25, 50 and 75.
TEST(Milestones, EachReachedOnceInOrder) {
  MilestoneTracker m;
  EXPECT_EQ(m.Reach(0), (std::vector<int>{0}));
  EXPECT_EQ(m.Reach(20), (std::vector<int>{}));
  EXPECT_EQ(m.Reach(60), (std::vector<int>{25, 50})) << "a jump starts both frames";
  EXPECT_EQ(m.Reach(50), (std::vector<int>{}));
  EXPECT_EQ(m.Reach(100), (std::vector<int>{75}));
  EXPECT_EQ(m.Reach(100), (std::vector<int>{}));
  std::vector<int64_t> at;
  // FrameAtMs scales a duration by a percent, so 25 % of 120000 ms is 30000.
  for (int ms : MilestoneTracker::kMilestones) at.push_back(MilestoneTracker::FrameAtMs(120000, ms));
  EXPECT_EQ(at, (std::vector<int64_t>{0, 30000, 60000, 90000}));
  // A zero duration puts every milestone at 0.
  EXPECT_EQ(MilestoneTracker::FrameAtMs(0, 75), 0);
  // 25 % of 10001 is 2500.25, and the result 2500 shows the fraction is dropped.
  EXPECT_EQ(MilestoneTracker::FrameAtMs(10001, 25), 2500);
}

// Collects the events of the bridge's event stream.
class EventStream {
 public:
  // The thread holds one streaming GET on the event endpoint open for the whole life of the
  // object, and the callback runs once per received chunk.
  EventStream(int port, const std::string& token) : client_("127.0.0.1", port) {
    thread_ = std::thread([this, token] {
      std::string buf;
      client_.Get("/__bridge/events", {{"X-Brisklet-Token", token}}, [&](const char* data, size_t n) {
        buf.append(data, n);
        // A block ends at a blank line. Partial data stays in buf until the rest arrives, so an
        // event split across chunks is still parsed whole. Blocks without the "data: " prefix are
        // skipped, and offset 6 skips that prefix.
        for (size_t end; (end = buf.find("\n\n")) != std::string::npos;) {
          std::string block = buf.substr(0, end);
          buf.erase(0, end + 2);
          if (!block.starts_with("data: ")) continue;
          auto msg = json::parse(block.substr(6));
          std::lock_guard lock(mu_);
          events_.push_back(msg);
          cv_.notify_all();
        }
        // Returning false ends the GET. The flag is only looked at when a chunk arrives, so the
        // request keeps running until the server sends something after the stop.
        std::lock_guard lock(mu_);
        return !stop_;
      });
    });
  }
  // Blocks until the reader thread's request ends, which needs StopAfterNextEvent followed by one
  // more event, as TearDown does.
  ~EventStream() { thread_.join(); }
  // Only sets the flag. The caller must make the server send an event afterwards, or the
  // destructor's join waits on an open request.
  void StopAfterNextEvent() {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  // Waits until an event with this name arrived (or the timeout passed).
  bool WaitFor(const std::string& name, std::chrono::seconds timeout = std::chrono::seconds(240)) {
    std::unique_lock lock(mu_);
    // The predicate is rechecked on every notify and its final value is returned, so false means
    // the timeout passed.
    return cv_.wait_for(lock, timeout, [&] { return has(name); });
  }
  // Events cross a socket: wait until n of them have arrived (or the timeout passes).
  bool WaitForCount(const std::string& name, size_t n, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] {
      size_t count = 0;
      // Counts every matching event received so far, not only those that arrived during this wait.
      for (const auto& e : events_) count += e["name"] == name ? 1 : 0;
      return count >= n;
    });
  }
  // Waits until an event with this name whose data satisfies `match` arrived.
  bool WaitForMatch(const std::string& name, const std::function<bool(const json&)>& match,
                    std::chrono::seconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] {
      return std::any_of(events_.begin(), events_.end(),
                         [&](const json& e) { return e["name"] == name && match(e["data"]); });
    });
  }
  // Returns a copy, taken under the lock, of the data payloads of matching events in arrival
  // order. Events arriving later do not change it.
  std::vector<json> Named(const std::string& name) {
    std::lock_guard lock(mu_);
    std::vector<json> out;
    for (const auto& e : events_) {
      if (e["name"] == name) out.push_back(e["data"]);
    }
    return out;
  }
  // Returns the matching names in arrival order. Tests use it to print what a job emitted when a
  // wait fails, and to check that nothing was emitted.
  std::vector<std::string> Names(const std::string& prefix) {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& e : events_) {
      if (e["name"].get<std::string>().starts_with(prefix)) out.push_back(e["name"]);
    }
    return out;
  }

 private:
  // Reads events_ without locking. It is only called from WaitFor's predicate, which runs with mu_
  // held.
  bool has(const std::string& name) const {
    return std::any_of(events_.begin(), events_.end(), [&](const json& e) { return e["name"] == name; });
  }
  httplib::Client client_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  // Each entry is the whole parsed message with "name" and "data" members, guarded by mu_.
  std::vector<json> events_;
  // Written by StopAfterNextEvent and read by the reader thread, both under mu_.
  bool stop_ = false;
};

// The App wired as start-up does, behind the real bridge transport.
class BridgeTest : public ::testing::Test {
 protected:
  // Builds the speech WAV and then a 20-second video carrying it, once per suite. Every test
  // shares them and none writes to them.
  static void SetUpTestSuite() {
    media = new TempDir();
    ASSERT_TRUE(txtest::makeSpeech(*media / "speech.wav",
                                   "Short clips start here. This is a test of the transcription bridge. "
                                   "Every word should arrive on time."));
    ASSERT_TRUE(txtest::makeVideo(*media / "talk.mp4", 20, "0.5", *media / "speech.wav"));
  }
  static void TearDownTestSuite() { delete media; }

  void SetUp() override {
    cfgPath = tmp / "config.json";
    writeConfig(tmp / "model.bin");
    txtest::writeFile(tmp / "model.bin", "model");
    // Lists the segments the fake recogniser reports for model.bin. The tests expect these texts
    // back trimmed of their leading space, with times shifted by the audio start offset.
    txtest::writeFile(tmp / "model.bin.script.json",
                      json{{"language", "en"},
                           {"line_delay_ms", 30},
                           {"segments",
                            {{{"from", 0}, {"to", 2600}, {"text", " Short clips start here."}},
                             {{"from", 2700}, {"to", 6400}, {"text", " This is a test of the transcription bridge."}},
                             {{"from", 6500}, {"to", 9000}, {"text", " Every word should arrive on time."}}}}}
                          .dump());
    // hang.bin reports one segment, "waiting". Tests that select it expect the job to keep running
    // until it is cancelled.
    txtest::writeFile(tmp / "hang.bin", "model");
    txtest::writeFile(tmp / "hang.bin.script.json",
                      json{{"mode", "hang"}, {"segments", {{{"from", 0}, {"to", 1000}, {"text", " waiting"}}}}}.dump());

    // User data lives under tmp for the user "local". The tests find history records in
    // tmp/users/local/history and temporary files in tmp/users/local/temp.
    ws = std::make_shared<userdata::Workspace>(tmp.path(), "local");
    Services services;
    services.appConfigPath = cfgPath;
    services.ws = ws;
    // The config file is read on every call, so a writeConfig inside a test switches the model for
    // jobs started after it.
    services.loadConfig = [this] { return config::LoadEffective(cfgPath, ws->ConfigPath()); };
    services.events = events;
    services.history = std::make_shared<transcriptionhistory::Store>(ws);
    WireTranscription(services);
    app = std::make_unique<App>(std::move(services));
    RegisterTranscriptionMethods(*app, *methods);
    RegisterHistoryMethods(*app, *methods);
    RegisterStartupMethods(*app, *methods);
    server = std::make_unique<WebServer>(methods, events, NewLaunchToken());
    // Port 0 asks for any free port, and the tests reach it through Port().
    ASSERT_TRUE(server->Start(0));
    app->Startup();
    // Counted before the stream connects, so the wait below can tell when the stream's own
    // listener has been added.
    const size_t listenersBefore = events->ListenerCount();
    stream = std::make_unique<EventStream>(server->Port(), server->Token());
    // The stream is subscribed once the hub has its listener; a first event proves it delivers.
    ASSERT_TRUE(tests::WaitUntil([&] { return events->ListenerCount() > listenersBefore; }));
    // Job events emitted after this one reach the stream, so no test can lose its first events to
    // a late subscription.
    events->Emit("test:hello", nullptr);
    ASSERT_TRUE(stream->WaitFor("test:hello", std::chrono::seconds(10)));
  }
  // Waits for every job first, so none is still emitting or writing when the stream, server and
  // temp folder go away. The "test:bye" event gives the reader the chunk it needs to see the stop
  // flag, so the stream's join returns.
  void TearDown() override {
    app->jobs().WaitAll();
    stream->StopAfterNextEvent();
    events->Emit("test:bye", nullptr);
    stream.reset();
    server->Stop();
  }
  void writeConfig(const fs::path& model) {
    txtest::writeFile(cfgPath,
                      json{{"whisper_cli_path", txtest::fakeWhisper()}, {"whisper_model_path", model.string()}}.dump());
  }
  // Posts the arguments as a JSON array with the token and returns the parsed body, which carries
  // either "result" or "error". A failed request or a non-200 status fails the test and yields
  // null JSON.
  json call(const std::string& method, const json& args) {
    httplib::Client c("127.0.0.1", server->Port());
    c.set_read_timeout(std::chrono::seconds(60));
    auto res =
        c.Post("/__bridge/call/" + method, {{"X-Brisklet-Token", server->Token()}}, args.dump(), "application/json");
    EXPECT_TRUE(res && res->status == 200) << method;
    return res ? json::parse(res->body) : json();
  }

  // Static so the media outlives each test fixture. It is created and deleted by the suite hooks.
  static TempDir* media;
  TempDir tmp;
  fs::path cfgPath;
  std::shared_ptr<userdata::Workspace> ws;
  // The server serves this table and the App registers its methods on it. Events emitted on the
  // hub below reach the EventStream through the server.
  std::shared_ptr<bridge::MethodTable> methods = std::make_shared<bridge::MethodTable>();
  std::shared_ptr<bridge::EventHub> events = std::make_shared<bridge::EventHub>();
  std::unique_ptr<App> app;
  std::unique_ptr<WebServer> server;
  std::unique_ptr<EventStream> stream;
};
TempDir* BridgeTest::media = nullptr;

// Runs a whole transcription of the video, then checks its events, the returned view, the stored
// file and the cleanup, and that the finished job can no longer be cancelled.
TEST_F(BridgeTest, VideoBecomesAStoredTranscript) {
  std::string video = (*media / "talk.mp4").string();
  // The video's audio stream starts after zero. Every word and phrase time in the view and in the
  // file is expected to be shifted by this offset.
  int64_t offset = txtest::probeAudioStartMs(*media / "talk.mp4");
  ASSERT_GT(offset, 0);

  // The job id comes back at once: "tx-" followed by 16 hex digits.
  auto started = call("TranscribeFile", json::array({video, ""}));
  ASSERT_TRUE(started.contains("result")) << started.dump();
  std::string id = started["result"];
  EXPECT_TRUE(std::regex_match(id, std::regex("tx-[0-9a-f]{16}"))) << id;
  const std::string prefix = "transcription:" + id + ":";
  EXPECT_TRUE(stream->Named(prefix + "complete").empty()) << "the id comes back before the work is done";

  ASSERT_TRUE(stream->WaitFor(prefix + "complete")) << "events: " << json(stream->Names(prefix)).dump();
  auto complete = stream->Named(prefix + "complete").at(0);
  std::string recordID = complete["historyRecordId"];
  // The record is there as soon as "complete" is out.
  auto detail = call("GetTranscriptionHistory", json::array({recordID}));
  ASSERT_TRUE(detail.contains("result")) << detail.dump();

  app->jobs().WaitAll();  // frames may arrive after the final event
  EXPECT_TRUE(stream->Named(prefix + "error").empty());
  EXPECT_TRUE(stream->Named(prefix + "cancelled").empty());

  // All progress events carry status "processing". The first reports 0, the last 100, and the
  // values never go down.
  std::vector<int> progress;
  for (const auto& p : stream->Named(prefix + "progress")) {
    EXPECT_EQ(p["status"], "processing");
    progress.push_back(p["progress"]);
  }
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << json(progress).dump();

  std::vector<std::string> lines;
  for (const auto& s : stream->Named(prefix + "segment")) lines.push_back(s["text"]);
  EXPECT_EQ(lines, (std::vector<std::string>{"Short clips start here.", "This is a test of the transcription bridge.",
                                             "Every word should arrive on time."}));

  // Frames may still be crossing the socket after WaitAll, so the test waits for four before
  // counting. The wait's result is not asserted because the size check below reports a shortfall.
  stream->WaitForCount(prefix + "frame", 4);
  auto frames = stream->Named(prefix + "frame");
  EXPECT_EQ(frames.size(), 4u) << "frames at 0, 25, 50 and 75 %";
  for (const auto& f : frames) EXPECT_TRUE(f["frameBase64"].get<std::string>().starts_with("/9j/")) << "a JPEG";

  // The view: members in order, timings moved by the audio stream's start.
  std::vector<std::string> keys;
  for (auto it = complete.begin(); it != complete.end(); ++it) keys.push_back(it.key());
  // "segments" is null in the view. The language asked for is "auto", while the detected one comes
  // from the script.
  EXPECT_EQ(complete["segments"], nullptr);
  EXPECT_EQ(complete["language"], "auto");
  EXPECT_EQ(complete["detectedLanguage"], "en");
  // The file's length (a 20 s video), not the last word's end (9 s): the trailing silence counts.
  EXPECT_NEAR(complete["durationMs"].get<int64_t>(), 20000, 100);
  EXPECT_EQ(complete["fullText"],
            "Short clips start here. This is a test of the transcription bridge. Every word should arrive on time.");
  // 18 words over three phrases. The first word starts at the offset and ends 520 ms past it, and
  // phrase times are the script's times plus the offset.
  ASSERT_EQ(complete["words"].size(), 18u);
  EXPECT_EQ(complete["words"][0], (json{{"text", "Short"}, {"startMs", offset}, {"endMs", 2600 * 1 / 5 + offset}}));
  EXPECT_EQ(
      complete["phrases"][2],
      (json{{"text", "Every word should arrive on time."}, {"startMs", 6500 + offset}, {"endMs", 9000 + offset}}));
  EXPECT_EQ(detail["result"]["transcription"]["words"], complete["words"]);
  EXPECT_EQ(detail["result"]["transcription"]["historyRecordId"], recordID);
  EXPECT_EQ(detail["result"]["sourceFilePath"], video);

  // The stored file in its documented layout.
  fs::path file = tmp / "users" / "local" / "history" / (recordID + ".json");
  std::string text = txtest::readFile(file);
  // Parsed as ordered_json so the member order in the file can be compared with the documented
  // order.
  auto stored = nlohmann::ordered_json::parse(text);
  std::vector<std::string> members;
  for (auto it = stored.begin(); it != stored.end(); ++it) members.push_back(it.key());
  EXPECT_EQ(members, (std::vector<std::string>{"id", "source_file_path", "created_at", "full_text", "words", "phrases",
                                               "language", "detected_language", "duration_ms", "audio_start_offset_ms",
                                               "revision"}));
  EXPECT_EQ(text, stored.dump(2) + "\n") << "two-space indentation and a final line break";
  EXPECT_EQ(stored["audio_start_offset_ms"], offset);
  // Compared as a dump, which checks the snake_case names and their order inside a word byte for
  // byte.
  EXPECT_EQ(stored["words"][0].dump(),
            fmt::format(R"({{"text":"Short","start_ms":{},"end_ms":{}}})", offset, 520 + offset));
  EXPECT_TRUE(std::regex_match(stored["created_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,9})?Z)")));
  EXPECT_TRUE(fs::is_empty(tmp / "users" / "local" / "temp")) << "temporary WAV and scratch folders are gone";

  // A finished job is dropped from the job list, so cancelling it returns the not-found error
  // instead of null.
  auto again = call("CancelTranscription", json::array({id}));
  EXPECT_EQ(again["error"], "transcription " + id + " not found or already finished");
  EXPECT_TRUE(app->jobs().List("transcription").empty());
}

// Starts a job that hangs in the recogniser and one on a file that is not a video. Each must end
// with only its own final event.
TEST_F(BridgeTest, CancelAndFailureEndTheirOwnJobs) {
  writeConfig(tmp / "hang.bin");
  // The config now names hang.bin, so this job's recogniser reports one segment and keeps running.
  std::string hanging = call("TranscribeFile", json::array({(*media / "talk.mp4").string(), ""}))["result"];
  txtest::writeFile(tmp / "notes.mp4", "not a video at all\n");
  // Even with a single argument the call returns an id. The failure arrives later as an error
  // event from audio preparation.
  std::string broken = call("TranscribeFile", json::array({(tmp / "notes.mp4").string()}))["result"];
  ASSERT_NE(hanging, broken);

  ASSERT_TRUE(stream->WaitFor("transcription:" + hanging + ":segment")) << "the recogniser is running";
  auto cancelled = call("CancelTranscription", json::array({hanging}));
  // Cancelling a running job answers with a null result.
  EXPECT_EQ(cancelled, (json{{"result", nullptr}}));
  ASSERT_TRUE(stream->WaitFor("transcription:" + hanging + ":cancelled"));
  EXPECT_EQ(stream->Named("transcription:" + hanging + ":cancelled").at(0), nullptr);
  EXPECT_TRUE(stream->Named("transcription:" + hanging + ":complete").empty());
  EXPECT_TRUE(stream->Named("transcription:" + hanging + ":error").empty());

  ASSERT_TRUE(stream->WaitFor("transcription:" + broken + ":error"));
  std::string text = stream->Named("transcription:" + broken + ":error").at(0)["error"];
  EXPECT_TRUE(text.starts_with("prepare audio: ffmpeg conversion failed: exit status ")) << text;
  EXPECT_NE(text.find("Invalid data found when processing input"), std::string::npos) << text;
  EXPECT_TRUE(stream->Named("transcription:" + broken + ":cancelled").empty());

  // Once every job has ended, the cancelled id is unknown, no history record exists and temp is
  // empty.
  app->jobs().WaitAll();
  EXPECT_EQ(call("CancelTranscription", json::array({hanging}))["error"],
            "transcription " + hanging + " not found or already finished");
  EXPECT_TRUE(call("ListTranscriptionHistory", json::array())["result"].is_null()) << "nothing was filed";
  EXPECT_TRUE(fs::is_empty(tmp / "users" / "local" / "temp"));
}

// A path that cannot be read as a file is refused by the call itself: no job, no events.
TEST_F(BridgeTest, UnreadablePathsAreRefusedBeforeAnyJob) {
  // A folder and a FIFO named like videos, a missing path and an empty one. Each must fail in the
  // call itself with exactly its own message.
  fs::create_directories(tmp / "folder.mp4");
  ASSERT_EQ(::mkfifo((tmp / "pipe.mp4").c_str(), 0600), 0);
  struct Case {
    std::string path, want;
  };
  const std::string missing = (tmp / "gone.mp4").string();
  for (const Case& c : std::vector<Case>{
           {missing, "transcribe file: open " + missing + ": no such file or directory"},
           {(tmp / "folder.mp4").string(),
            "transcribe file: " + (tmp / "folder.mp4").string() + " is a folder, not a file"},
           {(tmp / "pipe.mp4").string(), "transcribe file: " + (tmp / "pipe.mp4").string() + " is not a regular file"},
           {"", "transcribe file: empty file path"},
       }) {
    EXPECT_EQ(call("TranscribeFile", json::array({c.path, ""})), (json{{"error", c.want}})) << c.path;
  }
  EXPECT_TRUE(app->jobs().List("transcription").empty());
  EXPECT_TRUE(stream->Names("transcription:").empty());
}

// A page opened while a job runs learns it from ListRunningJobs: progress, live text, frame.
TEST_F(BridgeTest, RunningJobsAreListedUntilTheyEnd) {
  // With nothing running, both lists come back as empty arrays rather than null.
  EXPECT_EQ(call("ListRunningJobs", json::array()),
            (json{{"result", {{"transcriptions", json::array()}, {"cutJobs", json::array()}}}}));
  writeConfig(tmp / "hang.bin");
  const std::string video = (*media / "talk.mp4").string();
  std::string id = call("TranscribeFile", json::array({video, ""}))["result"];
  const std::string prefix = "transcription:" + id + ":";
  ASSERT_TRUE(stream->WaitFor(prefix + "segment"));
  ASSERT_TRUE(stream->WaitFor(prefix + "frame")) << "the 0 % frame";

  auto listed = call("ListRunningJobs", json::array())["result"];
  ASSERT_EQ(listed["transcriptions"].size(), 1u) << listed.dump();
  auto job = listed["transcriptions"][0];
  EXPECT_EQ(job["id"], id);
  EXPECT_EQ(job["filePath"], video);
  // The hang script's one segment shows up as live text, trimmed like the events.
  EXPECT_EQ(job["liveSegments"], json::array({"waiting"}));
  // Progress and text come from two output readers: the listed value is one the events carry.
  // The board is updated just before the event goes out, so that event may still be on its way.
  const int listedProgress = job["progress"].get<int>();
  EXPECT_TRUE(stream->WaitForMatch(prefix + "progress", [&](const json& p) { return p["progress"] == listedProgress; }))
      << job.dump();
  EXPECT_GT(listedProgress, 0);
  // The listed frame is the latest one the events carried.
  EXPECT_EQ(job["frameBase64"], stream->Named(prefix + "frame").back()["frameBase64"]);

  EXPECT_EQ(call("CancelTranscription", json::array({id})), (json{{"result", nullptr}}))
      << "a listed job can be cancelled";
  ASSERT_TRUE(stream->WaitFor(prefix + "cancelled"));
  EXPECT_TRUE(call("ListRunningJobs", json::array())["result"]["transcriptions"].empty()) << "gone by its final event";
}

// The board keeps the last twelve texts and ignores updates of jobs it does not know.
TEST(RunningJobsBoard, KeepsTheLastTwelveTextsAndIgnoresUnknownJobs) {
  RunningJobs board;
  board.StartTranscription("tx-1", "/v/a.mp4");
  for (int i = 0; i < 15; ++i) board.TranscriptionSegment("tx-1", "line " + std::to_string(i));
  // tx-gone and job-x were never started, so their updates change nothing.
  board.TranscriptionFrame("tx-gone", "late frame");
  board.TranscriptionProgress("tx-1", 40);
  auto t = board.Transcriptions();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].liveSegments.size(), 12u);
  EXPECT_EQ(t[0].liveSegments.front(), "line 3");
  EXPECT_EQ(t[0].liveSegments.back(), "line 14");
  EXPECT_EQ(t[0].progress, 40);

  RunningCutJob first;
  first.jobId = "job-1";
  first.historyRecordId = "h1";
  first.sourceFileName = "a.mp4";
  first.platform = "instagram";
  first.stage = "starting";
  first.total = 2;
  board.StartCutJob(first);
  // Progress on a known cut job replaces its platform, current count and stage.
  board.CutJobProgress("job-1", "tiktok", 1, 2, "encode");
  board.CutJobProgress("job-x", "tiktok", 9, 9, "encode");
  auto j = board.CutJobs();
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].platform, "tiktok");
  EXPECT_EQ(j[0].current, 1);
  EXPECT_EQ(j[0].stage, "encode");
  // A cut a running job of the same source renders cannot be claimed by another job.
  RunningCutJob a;
  a.jobId = "job-a";
  a.sourceFilePath = "/v/a.mp4";
  // job-a finds no conflict, and the claim also registers it as a running job.
  a.ranges = {{0, 5000}, {6000, 9000}};
  EXPECT_EQ(board.ClaimCutJob(a), std::nullopt);
  RunningCutJob b = a;
  b.jobId = "job-b";
  b.ranges = {{1000, 2000}, {6000, 9000}};
  // b's 6000..9000 cut matches job-a's, so the claim names job-a. In the next claim, 0..5001
  // overlaps a's 0..5000 but is a different cut, so it succeeds and registers job-b.
  EXPECT_EQ(board.ClaimCutJob(b), "job-a");
  b.ranges = {{0, 5001}};
  EXPECT_EQ(board.ClaimCutJob(b), std::nullopt);
  RunningCutJob c = a;
  c.jobId = "job-c";
  c.sourceFilePath = "/v/other.mp4";
  // The same ranges on another source file do not conflict.
  EXPECT_EQ(board.ClaimCutJob(c), std::nullopt);
  // Four jobs: job-1 plus the three claims that succeeded. The conflicting claim added none.
  EXPECT_EQ(board.CutJobs().size(), 4u);
  for (const char* id : {"job-a", "job-b", "job-c"}) board.EndCutJob(id);

  board.EndCutJob("job-1");
  board.EndTranscription("tx-1");
  EXPECT_TRUE(board.CutJobs().empty());
  EXPECT_TRUE(board.Transcriptions().empty());
}

// Builds the tag from the locale variables. A non-empty LC_ALL wins over LANG, the underscore
// becomes a hyphen, and the encoding and "@" part are dropped. "C" and empty locales give an empty
// tag. LC_MESSAGES is unset in each case so it cannot interfere.
TEST(SystemLanguage, TagFromTheLocaleVariables) {
  // The environment is shared by the whole test process, so LANG is saved and set back afterwards
  // and LC_ALL is unset.
  const char* oldLang = std::getenv("LANG");
  const std::string savedLang = oldLang ? oldLang : "";
  struct Case {
    const char *lcAll, *lang, *want;
  };
  for (const Case& c : std::vector<Case>{{"", "en_GB.UTF-8", "en-GB"},
                                         {"pt_BR.UTF-8@x", "en_US.UTF-8", "pt-BR"},
                                         {"", "C.UTF-8", ""},
                                         {"", "", ""}}) {
    setenv("LC_ALL", c.lcAll, 1);
    unsetenv("LC_MESSAGES");
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(SystemLanguageTag(), c.want) << c.lcAll << " / " << c.lang;
  }
  unsetenv("LC_ALL");
  setenv("LANG", savedLang.c_str(), 1);
}

}  // namespace
