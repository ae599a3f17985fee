// The batch front door against the app itself: three generated talks through `brisklet batch`
// (a process of its own, start-up included) ÷ the same three done one after another through the
// app's bound methods in this process, as the interface would call them (transcribe, suggest
// offline, save the draft, render the best cut for one platform). Both sides use the whisper-cli
// stand-in, the same configuration and a fresh user folder; best of two rounds each.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/app.h"
#include "app/wiring/bound_methods.h"
#include "base/process.h"
#include "infrastructure/userdata/workspace.h"
#include "txsupport/test_media.h"

namespace fs = std::filesystem;
using namespace brisklet;
using bridge::json;
using bridge::ojson;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path kBin = BRISKLET_BINARY_DIR;

// Any failed step ends the whole benchmark with exit status 1, so a ratio is only printed when
// every talk on both sides went through.
void check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "bench_batch: %s\n", what.c_str());
  std::exit(1);
}

// Runs argv to completion; on a failing status it reports argv[0], the error text and the child's
// stderr, then exits. The env pairs are passed as extra environment entries for the child only.
void run(std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> env = {}) {
  ProcessOptions o;
  o.argv = std::move(argv);
  o.extra_env = std::move(env);
  auto r = RunProcess(Context::Background(), o);
  check(r.status.has_value(), o.argv[0] + ": " + (r.status ? "" : r.status.error().Text()) + "\n" + r.stderr_text);
}

// A 24 s 320x240 test pattern at 10 fps with a sine tone of freq Hz; main passes 220, 330 and 440
// Hz, so the three talks differ in sound.
void makeTalk(const fs::path& out, int freq) {
  run(brisklet::testmedia::LavfiClipArgs("testsrc=size=320x240:rate=10:duration=24",
                                         "sine=frequency=" + std::to_string(freq) + ":duration=24", out.string(),
                                         {"-shortest"}));
}

// The recogniser stand-in and its speech, and a machine file naming them, in configDir.
void writeConfig(const fs::path& root, const fs::path& configDir) {
  // The model file and its script are written into root and overwritten each round; only
  // config.json lives in the per-round configDir.
  fs::create_directories(configDir);
  std::ofstream(root / "model.bin") << "model";
  json segments = json::array();
  const char* lines[] = {"Welcome to the show.",
                         "Today we bake bread at home.",
                         "You need flour, water and salt.",
                         "Mix them for ten minutes.",
                         "Let the dough rest overnight.",
                         "Bake it hot in the morning.",
                         "The crust should sing when it cools.",
                         "That is all for today."};
  // Segments start every 3000 ms and last 2800 ms, so the last one (i = 7) spans 21000 to 23800 ms
  // and still ends inside the 24 s talks.
  for (int i = 0; i < 8; ++i)
    segments.push_back({{"from", i * 3000}, {"to", i * 3000 + 2800}, {"text", std::string(" ") + lines[i]}});
  std::ofstream(root / "model.bin.script.json") << json{{"language", "en"}, {"segments", segments}}.dump();
  // The model path points at root/model.bin, beside which the script sits under the model's name
  // plus ".script.json".
  std::ofstream(configDir / "config.json") << json{
      {"whisper_cli_path", (kBin / "tests/fakes/fake_whisper_cli").string()},
      {"whisper_model_path",
       (root / "model.bin").string()}}.dump();
}

// Collects the events the bound methods' jobs emit.
class Events {
 public:
  // Every event of every name is kept and never removed, so Wait also finds an event that fired
  // before Wait was called, between a method returning and the wait starting.
  explicit Events(bridge::EventHub& hub) {
    hub.Subscribe([this](const std::string& name, const ojson& data) {
      std::lock_guard lock(mu_);
      seen_[name].push_back(data);
      cv_.notify_all();
    });
  }
  // The first event of that name whose jobId is job (any, when job is empty).
  ojson Wait(const std::string& name, const std::string& job = "") {
    std::unique_lock lock(mu_);
    ojson found;
    // The predicate rescans all stored events of that name on each wake-up and takes the earliest
    // match in arrival order.
    cv_.wait(lock, [&] {
      for (const ojson& e : seen_[name]) {
        // An event without a jobId field reads as "" and so never matches a non-empty job.
        if (job.empty() || e.value("jobId", "") == job) {
          found = e;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  std::mutex mu_;  // guards seen_
  std::condition_variable cv_;
  std::map<std::string, std::vector<ojson>> seen_;
};

double viaBoundMethods(const fs::path& root, const std::vector<fs::path>& videos, int round) {
  const fs::path configDir = root / ("methods-" + std::to_string(round));
  writeConfig(root, configDir);
  const fs::path out = configDir / "out";
  app::Services given;
  given.appConfigPath = configDir / "config.json";
  given.ws = std::make_shared<userdata::Workspace>(configDir, "local");
  // Renders land in configDir/out; a failed load is passed through unchanged, and the output path
  // is only overridden on success.
  given.loadConfig = [cfg = given.appConfigPath, ws = given.ws, out]() -> Result<config::Config> {
    auto c = config::LoadEffective(cfg, ws->ConfigPath());
    if (c) c->OutputPath = out.string();
    return c;
  };
  given.events = std::make_shared<bridge::EventHub>();
  // Subscribed before the app is built and started, so no event the app emits is missed.
  Events events(*given.events);
  auto app = std::make_unique<app::App>(app::BuildServices(std::move(given)));
  bridge::MethodTable table;
  app::RegisterBoundMethods(*app, table);
  app->Startup();
  // The Find result is dereferenced unchecked; a method that returns an error ends the run through
  // check.
  auto call = [&](const std::string& name, json args) {
    auto r = (*table.Find(name))(args);
    check(r.has_value(), name + ": " + (r ? "" : r.error().Text()));
    return *r;
  };

  // Timing starts after Startup, so the app's start-up is not counted here, while viaBatch counts
  // its process start-up.
  const auto start = Clock::now();
  for (const fs::path& video : videos) {
    const std::string tx = call("TranscribeFile", json::array({video.string(), ""}));
    // The completion event's name embeds the transcription id returned by TranscribeFile and
    // carries the history record id the later calls need.
    const std::string history = events.Wait("transcription:" + tx + ":complete")["historyRecordId"];
    const ojson cuts = call("SuggestCutsOffline", json::array({history}))["cuts"];
    check(!cuts.empty(), "no suggestions");
    // Only the first suggestion is used, matching "--max-clips 1"; the draft row holds start and
    // end as decimal strings, while the render range below keeps them as numbers.
    json row = {{"start", std::to_string(cuts[0]["startMs"].get<int64_t>())},
                {"end", std::to_string(cuts[0]["endMs"].get<int64_t>())},
                {"contextTitle", cuts[0]["contextTitle"]},
                {"burnSubtitles", true},
                {"cutEffectStart", "none"},
                {"cutEffectEnd", "none"},
                {"removals", json::array()}};
    call("SaveCutDraft", json::array({{{"schemaVersion", 1},
                                       {"historyRecordId", history},
                                       {"selectedPlatforms", {"instagram"}},
                                       {"cutRows", {row}},
                                       {"subtitleStyle", json::object()}}}));
    json range = {{"startMs", cuts[0]["startMs"]}, {"endMs", cuts[0]["endMs"]}, {"burnSubtitles", true}};
    const std::string job = call("StartCutJob", json::array({{{"historyRecordId", history},
                                                              {"sourceFilePath", video.string()},
                                                              {"platforms", {"instagram"}},
                                                              {"ranges", {range}}}}));
    // Because Events keeps every event, the done events of earlier talks are still stored; the
    // jobId filter picks this talk's.
    const ojson done = events.Wait("cut:job:done", job);
    check(done["allSucceeded"] == true, "render failed: " + done.dump());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  app->Shutdown();
  return seconds;
}

// XDG_CONFIG_HOME points at batch-<round>, so the binary reads the brisklet/config.json written
// there and starts from a fresh folder each round.
double viaBatch(const fs::path& root, const std::vector<fs::path>& videos, int round) {
  const fs::path xdg = root / ("batch-" + std::to_string(round));
  writeConfig(root, xdg / "brisklet");
  std::vector<std::string> argv = {
      (kBin / "brisklet").string(), "batch", "--max-clips", "1", "--platforms", "instagram", "--output",
      (xdg / "out").string()};
  for (const auto& v : videos) argv.push_back(v.string());
  const auto start = Clock::now();
  run(argv, {{"XDG_CONFIG_HOME", xdg.string()}});
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  std::string tmpl = (fs::temp_directory_path() / "brisklet-bench-batch-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place to make a unique folder.
  const fs::path root = ::mkdtemp(tmpl.data());
  std::vector<fs::path> videos;
  for (int i = 0; i < 3; ++i) {
    videos.push_back(root / ("talk" + std::to_string(i) + ".mp4"));
    makeTalk(videos.back(), 220 + 110 * i);
  }
  // 1e9 seconds only seeds the minimum; any real round replaces it.
  double methods = 1e9, batch = 1e9;
  for (int round = 0; round < 2; ++round) {
    // A round's jobs wait for the event of the last job, so each side starts from a fresh app.
    methods = std::min(methods, viaBoundMethods(root, videos, round));
    batch = std::min(batch, viaBatch(root, videos, round));
  }
  // A ratio above 1 means the batch command was slower than the in-process calls; the goal allows
  // at most 5 % more.
  std::printf("three talks: brisklet batch %.2f s, bound methods %.2f s, ratio %.3f (goal <= 1.05)\n", batch, methods,
              batch / methods);
  fs::remove_all(root);
  return 0;
}
