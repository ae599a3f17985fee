// Orchestration cost of a render job: runs one job (two ranges with removals, overlays, an audio
// track, effects and burned captions, for three platforms) through the bound methods, recording
// every ffmpeg/ffprobe command line it ran through recording wrappers; then replays exactly those
// command lines from a plain bash script with the same shape (each range's commands in order,
// ranges in parallel, at most <render workers> encodes at once) and prints both wall times and
// their ratio. Target: the job takes less than 5 % longer than the bare replay. The machine may be
// shared, so the job and the replay alternate for BRISKLET_BENCH_ROUNDS rounds (default 2) and
// each side keeps its best time.
//
// Usage: bench_render_orchestration [work folder]   (default: a fresh temporary folder)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/app.h"
#include "app/render/methods.h"
#include "base/log.h"
#include "base/process.h"
#include "bench_app.h"
#include "infrastructure/cutdraft/store.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "infrastructure/userdata/workspace.h"
#include "net/bridge.h"

namespace fs = std::filesystem;
using namespace brisklet;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

bool RunOK(const std::vector<std::string>& argv) {
  ProcessOptions o;
  o.argv = argv;
  o.combine_output = true;
  auto r = RunProcess(Context::Background(), o);
  if (!r.status)
    std::fprintf(stderr, "%s failed: %s\n%s\n", argv[0].c_str(), r.status.error().what(), r.stdout_text.c_str());
  return static_cast<bool>(r.status);
}

// A wrapper that logs its start time and arguments (NUL-separated), keeps a copy of any filter
// script, then becomes the real program.
void WriteRecorder(const fs::path& path, const std::string& real, const fs::path& logDir) {
  std::ofstream f(path);
  f << "#!/bin/bash\n"
    << "n=$(date +%s%N)-$$\n"
    << "log='" << logDir.string() << "'/$n\n"
    << "prev=''\n"
    << "for a in \"$@\"; do\n"
    << "  if [ \"$prev\" = '-filter_script:v' ]; then cp \"$a\" \"$log.filter\"; fi\n"
    << "  prev=\"$a\"\n"
    << "done\n"
    << "printf '%s\\0' '" << real << "' \"$@\" > \"$log.argv\"\n"
    << "exec '" << real << "' \"$@\"\n";
  f.close();
  fs::permissions(path, fs::perms::owner_all);
}

struct Command {
  std::string startKey;  // start time, sortable
  std::vector<std::string> argv;
  std::string filterCopy;  // copy of a filter script, if one was used
};

std::vector<Command> ReadRecorded(const fs::path& logDir) {
  std::vector<Command> out;
  for (const auto& e : fs::directory_iterator(logDir)) {
    if (e.path().extension() != ".argv") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    Command c;
    c.startKey = e.path().stem().string();
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = all.find('\0', pos);
      c.argv.push_back(all.substr(pos, end - pos));
      pos = end + 1;
    }
    fs::path filter = logDir / (c.startKey + ".filter");
    if (fs::exists(filter)) c.filterCopy = filter.string();
    out.push_back(std::move(c));
  }
  std::sort(out.begin(), out.end(), [](const Command& a, const Command& b) {
    return std::stoll(a.startKey.substr(0, a.startKey.find('-'))) <
           std::stoll(b.startKey.substr(0, b.startKey.find('-')));
  });
  return out;
}

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Replay script: commands of one range (same part id) run in order; ranges run in parallel; encodes
// take a token of a pool of `workers`; the rest (probes, thumbnails) run without one.
std::string ReplayScript(const std::vector<Command>& cmds, int workers) {
  std::regex partID("(?:_part_|_tmp_|_pre_|/[cpt]_)([0-9a-f]{8})");
  std::vector<std::string> serial;
  std::map<std::string, std::vector<std::string>> chains;
  std::vector<std::string> order;
  for (const Command& c : cmds) {
    std::string key;
    for (const auto& a : c.argv) {
      std::smatch m;
      if (std::regex_search(a, m, partID)) {
        key = m[1];
        break;
      }
    }
    bool encode = std::find(c.argv.begin(), c.argv.end(), "-c:v") != c.argv.end();
    std::string line = encode ? "run" : "";
    std::string prev;
    for (const auto& a : c.argv) {
      std::string arg = (prev == "-filter_script:v" && !c.filterCopy.empty()) ? c.filterCopy : a;
      line += (line.empty() ? "" : " ") + ShellQuote(arg);
      prev = a;
    }
    line += " >/dev/null 2>&1 || echo \"failed: " + std::to_string(chains[key].size()) + " " + key + "\" >&2";
    if (key.empty()) {
      serial.push_back(line);
    } else {
      if (chains[key].empty()) order.push_back(key);
      chains[key].push_back(line);
    }
  }
  std::string s = "#!/bin/bash\nset -u\n";
  s += "fifo=$(mktemp -u); mkfifo \"$fifo\"; exec 3<>\"$fifo\"; rm \"$fifo\"\n";
  s += "for i in $(seq " + std::to_string(workers) + "); do echo >&3; done\n";
  s += "run() { read -u 3; \"$@\"; local rc=$?; echo >&3; return $rc; }\n";
  for (const auto& l : serial) s += l + "\n";
  for (const auto& key : order) {
    s += "(\n";
    for (const auto& l : chains[key]) s += "  " + l + "\n";
    s += ") &\n";
  }
  s += "wait\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // The job's own log lines (command lines, per-platform summaries) would drown the result.
  log::SetSinkForTesting(+[](std::string_view) {});
  fs::path root;
  if (argc > 1) {
    root = argv[1];
    fs::create_directories(root);
  } else {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-bench-render-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
  }
  fs::path media = root / "media", logDir = root / "recorded", out = root / "out";
  fs::create_directories(media);
  fs::create_directories(logDir);

  // Media: a two-minute test pattern with speech, a watermark, an image, a clip with sound, music.
  fs::path speech = media / "speech.wav", video = media / "talk.mp4", wm = media / "wm.png", img = media / "img.png",
           clip = media / "clip.mp4", music = media / "music.wav";
  std::vector<std::string> q = {"-hide_banner", "-loglevel", "error", "-y"};
  auto ff = [&](std::vector<std::string> a) {
    a.insert(a.begin(), q.begin(), q.end());
    a.insert(a.begin(), "ffmpeg");
    return RunOK(a);
  };
  bool ok = RunOK({"espeak-ng", "-s", "140", "-w", speech.string(),
                   "Welcome back today we talk about short vertical clips and why they work."}) &&
            ff({"-f",           "lavfi",     "-i",          "testsrc=size=640x360:rate=10:duration=120",
                "-stream_loop", "-1",        "-i",          speech.string(),
                "-t",           "120",       "-map",        "0:v",
                "-map",         "1:a",       "-c:v",        "libx264",
                "-preset",      "ultrafast", "-pix_fmt",    "yuv420p",
                "-c:a",         "aac",       video.string()}) &&
            ff({"-f", "lavfi", "-i", "color=c=red:size=300x120", "-frames:v", "1", wm.string()}) &&
            ff({"-f", "lavfi", "-i", "color=c=blue:size=200x200", "-frames:v", "1", img.string()}) &&
            ff({"-f", "lavfi", "-i", "color=c=green:size=320x240:rate=10:duration=4", "-f", "lavfi", "-i",
                "sine=frequency=880:duration=4", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                "-c:a", "aac", clip.string()}) &&
            ff({"-f", "lavfi", "-i", "sine=frequency=330:duration=5", music.string()});
  if (!ok) return 1;

  auto realFFmpeg = LookPath("ffmpeg"), realFFprobe = LookPath("ffprobe");
  if (!realFFmpeg || !realFFprobe) return 1;
  WriteRecorder(root / "ffmpeg_rec", realFFmpeg->string(), logDir);
  WriteRecorder(root / "ffprobe_rec", realFFprobe->string(), logDir);
  fs::path cfg = root / "config.json";
  std::ofstream(cfg) << json{
      {"ffmpeg_path", (root / "ffmpeg_rec").string()},
      {"ffprobe_path", (root / "ffprobe_rec").string()},
      {"output_path", out.string()},
      {"render_telemetry",
       false}}.dump(2);

  app::App app(bench::RenderBenchServices(root, cfg));
  bench::JobDone jobDone(*app.services().events);
  bridge::MethodTable table;
  app::RegisterCutJobMethods(app, table);
  app.Startup();

  entity::TranscriptionHistoryRecord rec;
  rec.SourceFilePath = video.string();
  rec.DurationMs = 120000;
  rec.AudioStartOffsetMs = 0;
  rec.WatermarkImagePath = wm.string();
  const char* words[] = {"Welcome", "back", "today", "we", "talk", "about", "short", "vertical", "clips"};
  for (int64_t t = 0, i = 0; t + 400 <= 120000; t += 450, ++i) rec.Words.push_back({words[i % 9], t, t + 400});
  if (!app.services().history->Save(Context::Background(), &rec)) return 1;

  json rangeA = {{"startMs", 10000},
                 {"endMs", 22000},
                 {"burnSubtitles", true},
                 {"cutEffectStart", "fade"},
                 {"cutEffectEnd", "vignette_end"},
                 {"removalIntervals", json::array({{{"startMs", 3000}, {"endMs", 5000}}})},
                 {"focusKeyframes", json::array({{{"atMs", 0}, {"x", 0.1}, {"transition", "ease"}},
                                                 {{"atMs", 6000}, {"x", 0.9}, {"transition", "ease"}}})},
                 {"imageOverlays", json::array({{{"filePath", img.string()},
                                                 {"x", 0.6},
                                                 {"y", 0.3},
                                                 {"width", 0.3},
                                                 {"height", 0.15},
                                                 {"durationMs", 10000},
                                                 {"opacity", 1}}})},
                 {"videoOverlays", json::array({{{"filePath", clip.string()},
                                                 {"timelineStartMs", 1000},
                                                 {"durationMs", 3000},
                                                 {"x", 0.05},
                                                 {"y", 0.55},
                                                 {"width", 0.4},
                                                 {"height", 0.2},
                                                 {"opacity", 1},
                                                 {"volume", 0.8}}})}};
  json rangeB = {{"startMs", 40000}, {"endMs", 48000}, {"burnSubtitles", true}};
  json request = {{"historyRecordId", rec.ID},
                  {"sourceFilePath", video.string()},
                  {"platforms", {"instagram", "youtube_shorts", "tiktok"}},
                  {"ranges", {rangeA, rangeB}},
                  {"audioTracks", json::array({{{"path", music.string()}, {"volume", 0.3}}})}};

  // One round: the job (commands recorded afresh), then the replay of exactly its commands.
  auto round = [&](double& jobSec, double& replaySec, size_t& commandCount) -> bool {
    fs::remove_all(logDir);
    fs::create_directories(logDir);
    jobDone.Arm();
    auto t0 = Clock::now();
    auto id = (*table.Find("StartCutJob"))(json::array({request}));
    if (!id) {
      std::fprintf(stderr, "StartCutJob: %s\n", id.error().what());
      return false;
    }
    const json doneEvent = jobDone.Wait();
    jobSec = std::chrono::duration<double>(Clock::now() - t0).count();
    app.jobs().WaitAll();  // let the job finish its bookkeeping
    if (!doneEvent.value("allSucceeded", false)) {
      std::fprintf(stderr, "job failed: %s\n", doneEvent.dump(2).c_str());
      return false;
    }
    std::vector<Command> cmds = ReadRecorded(logDir);
    commandCount = cmds.size();
    fs::path script = root / "replay.sh";
    std::ofstream(script) << ReplayScript(cmds, app.renderWorkers);
    auto t1 = Clock::now();
    ProcessOptions o;
    o.argv = {"bash", script.string()};
    o.combine_output = true;
    auto r = RunProcess(Context::Background(), o);
    replaySec = std::chrono::duration<double>(Clock::now() - t1).count();
    if (!r.status || r.stdout_text.find("failed:") != std::string::npos) {
      std::fprintf(stderr, "replay failed: %s\n", r.stdout_text.c_str());
      return false;
    }
    return true;
  };

  // The machine is shared, so each side keeps its best of a few rounds.
  const int rounds =
      std::getenv("BRISKLET_BENCH_ROUNDS") ? std::max(1, std::atoi(std::getenv("BRISKLET_BENCH_ROUNDS"))) : 2;
  double bestJob = 1e9, bestReplay = 1e9;
  size_t commands = 0;
  for (int i = 0; i < rounds; ++i) {
    double jobSec = 0, replaySec = 0;
    if (!round(jobSec, replaySec, commands)) return 1;
    std::printf("round %d: job %.3f s, replay %.3f s\n", i + 1, jobSec, replaySec);
    bestJob = std::min(bestJob, jobSec);
    bestReplay = std::min(bestReplay, replaySec);
  }
  double ratio = bestJob / bestReplay;
  std::printf("render workers:        %d\n", app.renderWorkers);
  std::printf("commands per job:      %zu\n", commands);
  std::printf("job wall time (best):  %.3f s\n", bestJob);
  std::printf("replay wall time:      %.3f s\n", bestReplay);
  std::printf("job / replay:          %.4f (orchestration overhead %+.2f %%, target < 5 %%)\n", ratio,
              (ratio - 1) * 100);
  if (argc <= 1) fs::remove_all(root);
  return 0;
}
