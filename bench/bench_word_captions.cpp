// Word-by-word captions against today's captions on the same 30 s clip, each made by a real
// render job (one ffmpeg run per clip) from the same stored words: wall time of the job with the
// "highlight" caption mode and a rounded box behind the lit word / wall time of the job with the
// classic captions. Goal: <= 1.15.
// One run each side (BRISKLET_BENCH_ROUNDS alternates more; the best of each side is compared).
// The CPU time of the jobs' ffmpeg runs is compared too: on a shared machine it moves far less
// than the wall time.
//
// Usage: bench_word_captions [work folder]   (default: a fresh temporary folder)
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/core/app.h"
#include "app/render/methods.h"
#include "base/log.h"
#include "base/process.h"
#include "bench_app.h"
#include "net/bridge.h"
#include "txsupport/test_media.h"

namespace fs = std::filesystem;
using namespace brisklet;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int64_t kSourceMs = 40000;
constexpr int64_t kClipStartMs = 5000, kClipEndMs = 35000;
constexpr int64_t kWordStepMs = 380, kWordMs = 330;
const char* const kWords[] = {"Welcome", "back", "today", "we", "talk", "about", "short", "vertical", "clips"};

// User and system CPU seconds of every child process waited for so far.
double childCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool RunOK(const std::vector<std::string>& argv) {
  ProcessOptions o;
  o.argv = argv;
  o.combine_output = true;
  auto r = RunProcess(Context::Background(), o);
  if (!r.status)
    std::fprintf(stderr, "%s failed: %s\n%s\n", argv[0].c_str(), r.status.error().what(), r.stdout_text.c_str());
  return static_cast<bool>(r.status);
}

}  // namespace

int main(int argc, char** argv) {
  log::SetSinkForTesting(+[](std::string_view) {});
  fs::path root;
  if (argc > 1) {
    root = argv[1];
    fs::create_directories(root);
  } else {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-bench-words-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
  }
  const int rounds =
      std::getenv("BRISKLET_BENCH_ROUNDS") ? std::max(1, std::atoi(std::getenv("BRISKLET_BENCH_ROUNDS"))) : 1;
  const fs::path video = root / "talk.mp4", out = root / "out", cfg = root / "config.json";
  if (!RunOK(brisklet::testmedia::LavfiClipArgs("testsrc2=size=1280x720:rate=15:duration=40",
                                                "sine=frequency=440:duration=40", video.string(),
                                                {"-preset", "veryfast", "-g", "30"}))) {
    return 1;
  }
  std::ofstream(cfg) << json{{"output_path", out.string()}, {"render_telemetry", false}}.dump(2);

  app::App app(bench::RenderBenchServices(root, cfg));
  bench::JobDone jobDone(*app.services().events);
  bridge::MethodTable table;
  app::RegisterCutJobMethods(app, table);
  app.Startup();

  entity::TranscriptionHistoryRecord rec;
  rec.SourceFilePath = video.string();
  rec.DurationMs = kSourceMs;
  rec.AudioStartOffsetMs = 0;
  for (int64_t t = 0; t + kWordMs <= kSourceMs; t += kWordStepMs) {
    rec.Words.push_back({kWords[(t / kWordStepMs) % 9], t, t + kWordMs});
  }
  if (!app.services().history->Save(Context::Background(), &rec)) return 1;

  // One job for the clip in the given caption mode; its wall time, or a negative number. The CPU
  // time of its ffmpeg runs goes to cpu.
  auto runJob = [&](const std::string& mode, double& cpu) {
    json style = {{"fontFamily", "DejaVu Sans"}, {"fontBold", true},       {"fontSize", 72},
                  {"fontColor", "white"},        {"borderColor", "black"}, {"borderWidth", 5}};
    if (!mode.empty()) {
      style["captionMode"] = mode;
      style["highlightColor"] = "0xFFD400";
      style["highlightBoxColor"] = "0x202020@0.8";  // the rounded box is the costlier path
    }
    json range = {{"startMs", kClipStartMs}, {"endMs", kClipEndMs}, {"burnSubtitles", true}, {"subtitleStyle", style}};
    json request = {{"historyRecordId", rec.ID},
                    {"sourceFilePath", video.string()},
                    {"platforms", {"tiktok"}},
                    {"ranges", json::array({range})}};
    jobDone.Arm();
    const auto t0 = Clock::now();
    const double cpu0 = childCpuSeconds();
    if (!(*table.Find("StartCutJob"))(json::array({request}))) return -1.0;
    const json doneEvent = jobDone.Wait();
    const double sec = std::chrono::duration<double>(Clock::now() - t0).count();
    app.jobs().WaitAll();  // let the job finish its bookkeeping
    if (!doneEvent.value("allSucceeded", false)) {
      std::fprintf(stderr, "job failed: %s\n", doneEvent.dump(2).c_str());
      return -1.0;
    }
    cpu = childCpuSeconds() - cpu0;
    fs::remove_all(out);
    return sec;
  };

  double classic = 1e9, highlight = 1e9, classicCpu = 1e9, highlightCpu = 1e9;
  for (int r = 0; r < rounds; ++r) {
    double cc = 0, hc = 0;
    const double c = runJob("", cc);
    const double h = runJob("highlight", hc);
    if (c < 0 || h < 0) return 1;
    std::printf("round %d: classic %.2f s (cpu %.2f s), highlight %.2f s (cpu %.2f s), ratio %.3f (cpu %.3f)\n", r + 1,
                c, cc, h, hc, h / c, hc / cc);
    classic = std::min(classic, c);
    highlight = std::min(highlight, h);
    classicCpu = std::min(classicCpu, cc);
    highlightCpu = std::min(highlightCpu, hc);
  }
  std::printf("30 s clip, highlight captions / classic captions: %.3f wall, %.3f cpu (goal <= 1.15)\n",
              highlight / classic, highlightCpu / classicCpu);
  app.Shutdown();
  fs::remove_all(root);
  return 0;
}
