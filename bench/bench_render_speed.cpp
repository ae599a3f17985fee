// Render speed against what a skilled ffmpeg user would type, measured side by side in one run on
// generated media, each result a ratio of wall times:
//   (a) one 45 s clip with captions, a removal and focus keyframes for one platform
//       / the single hand-written ffmpeg command that makes the same clip (the same kept spans,
//       framing and caption drawing: the captions are the job's own cues and style);
//   (b) that job for Instagram, TikTok and YouTube Shorts / the same job for one platform;
//   (c) ten clips in one job / the ten hand-written commands, run with the same parallelism
//       (the render worker count).
// Every ffmpeg run of the jobs goes through a counting wrapper, so the encodes per clip are
// printed too. Targets: every ratio <= 1.10 and one encode per clip. The machine may be shared,
// so the sides alternate for BRISKLET_BENCH_ROUNDS rounds (default 2); the ratios of each round
// are printed, and the best time of each side gives the summary.
//
// Usage: bench_render_speed [work folder]   (default: a fresh temporary folder)
// BRISKLET_BENCH_FPS sets the frame rate of the generated source (default 15);
// BRISKLET_BENCH_ONLY=c runs only (c); BRISKLET_BENCH_TRACE=<file> logs every ffmpeg run of the
// jobs with its start and end time.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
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
#include "infrastructure/cutdraft/store.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/ffmpeg/captions/drawtext.h"
#include "infrastructure/ffmpeg/captions/subtitle_style.h"
#include "infrastructure/ffmpeg/invocation/render_invocation.h"
#include "infrastructure/ffmpeg/subtitle/cue_builder.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "infrastructure/userdata/workspace.h"
#include "net/bridge.h"

namespace fs = std::filesystem;
using namespace brisklet;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int64_t kSourceMs = 120000;
constexpr int64_t kFocusMs = 20000;  // the second focus keyframe of every cut, from its start
constexpr int64_t kWordStepMs = 450, kWordMs = 400;
const char* const kWords[] = {"Welcome", "back", "today", "we", "talk", "about", "short", "vertical", "clips"};

bool RunOK(const std::vector<std::string>& argv) {
  ProcessOptions o;
  o.argv = argv;
  o.combine_output = true;
  auto r = RunProcess(Context::Background(), o);
  if (!r.status)
    std::fprintf(stderr, "%s failed: %s\n%s\n", argv[0].c_str(), r.status.error().what(), r.stdout_text.c_str());
  return static_cast<bool>(r.status);
}

// A wrapper that counts the runs that encode video, then becomes the real program.
void WriteCountingFFmpeg(const fs::path& path, const std::string& real, const fs::path& countFile) {
  std::ofstream f(path);
  f << "#!/bin/bash\n"
    << "for a in \"$@\"; do [ \"$a\" = -c:v ] && { echo x >> '" << countFile.string() << "'; break; }; done\n"
    << "if [ -n \"$BRISKLET_BENCH_TRACE\" ]; then s=$(date +%s.%N); '" << real << "' \"$@\"; rc=$?;"
    << " echo \"$s $(date +%s.%N) $*\" >> \"$BRISKLET_BENCH_TRACE\"; exit $rc; fi\n"
    << "exec '" << real << "' \"$@\"\n";
  f.close();
  fs::permissions(path, fs::perms::owner_all);
}

size_t CountLines(const fs::path& file) {
  std::ifstream in(file);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// One cut as the bench requests it: source span, removals relative to its start, focus keyframes.
struct Cut {
  int64_t startMs, endMs;
  std::vector<std::pair<int64_t, int64_t>> removals;
};

// Kept spans of a cut in source milliseconds.
std::vector<std::pair<int64_t, int64_t>> KeptSpans(const Cut& c) {
  std::vector<std::pair<int64_t, int64_t>> keep;
  int64_t at = c.startMs;
  for (auto [rs, re] : c.removals) {
    if (c.startMs + rs > at) keep.push_back({at, c.startMs + rs});
    at = c.startMs + re;
  }
  if (at < c.endMs) keep.push_back({at, c.endMs});
  return keep;
}

// What a skilled user writes by hand: the kept spans trimmed and joined, scaled and cropped to
// 9:16 at the same easing focus as the job's keyframes, the captions drawn (`captions`: the same drawtext chain the job
// draws, so both sides make the same clip), one encode.
std::vector<std::string> HandWrittenCommand(const std::string& ffmpeg, const std::string& source, const Cut& cut,
                                            const std::string& captions, const std::string& out) {
  const auto keep = KeptSpans(cut);
  const double origin = cut.startMs / 1000.0;
  std::string graph, labels;
  for (size_t i = 0; i < keep.size(); ++i) {
    const double s = keep[i].first / 1000.0 - origin, e = keep[i].second / 1000.0 - origin;
    graph += fmt::format(
        "[0:v]trim={:.3f}:{:.3f},setpts=PTS-STARTPTS[v{}];[0:a]atrim={:.3f}:{:.3f},"
        "asetpts=PTS-STARTPTS[a{}];",
        s, e, i, s, e, i);
    labels += fmt::format("[v{}][a{}]", i, i);
  }
  // The focus eases from 0.3 to 0.7 until the second keyframe, which lands earlier on the
  // clip's timeline by what was removed before it (and at most at the clip's end).
  double keptMs = 0, removedBefore = 0;
  for (auto [ks, ke] : keep) keptMs += static_cast<double>(ke - ks);
  for (auto [rs, re] : cut.removals)
    removedBefore += static_cast<double>(std::max<int64_t>(0, std::min(re, kFocusMs) - rs));
  const double glide = std::min(static_cast<double>(kFocusMs) - removedBefore, keptMs) / 1000.0;
  graph += fmt::format(
      "{}concat=n={}:v=1:a=1[v][a];[v]scale=1080:1920:force_original_aspect_ratio=increase,"
      "crop=1080:1920:'(in_w-1080)*if(lt(t,{:.3f}),0.3+0.4*(t/{:.3f})*(t/{:.3f})*(3-2*t/{:.3f}),0.7)':0",
      labels, keep.size(), glide, glide, glide, glide);
  if (!captions.empty()) graph += "," + captions;
  graph += "[vo]";
  const ffmpeg::EncodeProfile p = ffmpeg::DefaultEncodeProfile();
  return {ffmpeg,
          "-hide_banner",
          "-loglevel",
          "error",
          "-y",
          "-ss",
          fmt::format("{:.3f}", origin),
          "-t",
          fmt::format("{:.3f}", (cut.endMs - cut.startMs) / 1000.0),
          "-i",
          source,
          "-filter_complex",
          graph,
          "-map",
          "[vo]",
          "-map",
          "[a]",
          "-c:v",
          p.VideoCodec,
          "-preset",
          p.Preset,
          "-crf",
          p.CRF,
          "-pix_fmt",
          p.PixFmt,
          "-c:a",
          p.AudioCodec,
          "-movflags",
          p.MovFlags,
          out};
}

// Runs the commands with at most `parallel` at once; the wall time in seconds.
double RunPool(const std::vector<std::vector<std::string>>& commands, int parallel, bool& ok) {
  std::atomic<size_t> next{0};
  std::atomic<bool> allOK{true};
  auto t0 = Clock::now();
  std::vector<std::thread> workers;
  for (int w = 0; w < parallel; ++w) {
    workers.emplace_back([&] {
      for (size_t i = next++; i < commands.size(); i = next++) {
        if (!RunOK(commands[i])) allOK = false;
      }
    });
  }
  for (auto& t : workers) t.join();
  ok = allOK;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The caption chain the job draws for a cut: cues from the stored transcript in the configured
// style, as the job builds them.
std::string CaptionChain(const entity::TranscriptionHistoryRecord& rec, const Cut& cut, const config::Config& cfg) {
  const ffmpeg::SubtitleStyle style = ffmpeg::SubtitleStyleFromConfig(cfg.FcMatchPath, cfg.SubtitleStyle);
  std::vector<ffmpeg::RemovalInterval> removals;
  for (auto [s, e] : cut.removals) removals.push_back({s, e});
  auto cues = subtitle::buildCuesForRange(rec, cut.startMs, cut.endMs, removals, 0, style);
  return cues ? ffmpeg::BuildDrawtextFilter(*cues, style) : "";
}

json CutJSON(const Cut& c) {
  json removals = json::array();
  for (auto [s, e] : c.removals) removals.push_back({{"startMs", s}, {"endMs", e}});
  return {{"startMs", c.startMs},
          {"endMs", c.endMs},
          {"burnSubtitles", true},
          {"removalIntervals", removals},
          {"focusKeyframes", json::array({{{"atMs", 0}, {"x", 0.3}, {"transition", "ease"}},
                                          {{"atMs", kFocusMs}, {"x", 0.7}, {"transition", "snap"}}})}};
}

struct Side {
  double best = 1e9;
  std::vector<double> all;
  void Add(double s) {
    best = std::min(best, s);
    all.push_back(s);
  }
};

}  // namespace

int main(int argc, char** argv) {
  log::SetSinkForTesting(+[](std::string_view) {});
  fs::path root;
  if (argc > 1) {
    root = argv[1];
    fs::create_directories(root);
  } else {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-bench-speed-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
  }
  const int fps = std::getenv("BRISKLET_BENCH_FPS") ? std::max(1, std::atoi(std::getenv("BRISKLET_BENCH_FPS"))) : 15;
  const int rounds =
      std::getenv("BRISKLET_BENCH_ROUNDS") ? std::max(1, std::atoi(std::getenv("BRISKLET_BENCH_ROUNDS"))) : 2;
  fs::path media = root / "media", out = root / "out", hand = root / "hand", counts = root / "encodes.txt";
  fs::create_directories(media);
  fs::create_directories(hand);

  // A two-minute 720p moving pattern with speech.
  fs::path speech = media / "speech.wav", video = media / "talk.mp4";
  std::string text;
  for (const char* w : kWords) text += std::string(w) + " ";
  if (!RunOK({"espeak-ng", "-s", "140", "-w", speech.string(), text}) ||
      !RunOK({"ffmpeg",
              "-hide_banner",
              "-loglevel",
              "error",
              "-y",
              "-f",
              "lavfi",
              "-i",
              fmt::format("testsrc2=size=1280x720:rate={}:duration=120", fps),
              "-stream_loop",
              "-1",
              "-i",
              speech.string(),
              "-t",
              "120",
              "-map",
              "0:v",
              "-map",
              "1:a",
              "-c:v",
              "libx264",
              "-preset",
              "veryfast",
              "-g",
              std::to_string(fps * 2),
              "-pix_fmt",
              "yuv420p",
              "-c:a",
              "aac",
              video.string()})) {
    return 1;
  }
  auto realFFmpeg = LookPath("ffmpeg");
  if (!realFFmpeg) return 1;
  WriteCountingFFmpeg(root / "ffmpeg", realFFmpeg->string(), counts);
  fs::path cfg = root / "config.json";
  std::ofstream(cfg) << json{
      {"ffmpeg_path", (root / "ffmpeg").string()},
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
  rec.DurationMs = kSourceMs;
  rec.AudioStartOffsetMs = 0;
  for (int64_t t = 0; t + kWordMs <= kSourceMs; t += kWordStepMs) {
    rec.Words.push_back({kWords[(t / kWordStepMs) % 9], t, t + kWordMs});
  }
  if (!app.services().history->Save(Context::Background(), &rec)) return 1;

  // Runs one job; its wall time, or a negative number on failure. Encodes per clip in `perClip`.
  auto runJob = [&](const std::vector<std::string>& platforms, const std::vector<Cut>& cuts, double& perClip) {
    json ranges = json::array();
    for (const Cut& c : cuts) ranges.push_back(CutJSON(c));
    json request = {
        {"historyRecordId", rec.ID}, {"sourceFilePath", video.string()}, {"platforms", platforms}, {"ranges", ranges}};
    fs::remove(counts);
    jobDone.Arm();
    auto t0 = Clock::now();
    auto id = (*table.Find("StartCutJob"))(json::array({request}));
    if (!id) return -1.0;
    const json doneEvent = jobDone.Wait();
    const double sec = std::chrono::duration<double>(Clock::now() - t0).count();
    app.jobs().WaitAll();
    if (!doneEvent.value("allSucceeded", false)) {
      std::fprintf(stderr, "job failed: %s\n", doneEvent.dump(2).c_str());
      return -1.0;
    }
    perClip = static_cast<double>(CountLines(counts)) / static_cast<double>(cuts.size());
    fs::remove_all(out);
    return sec;
  };

  auto benchCfg = config::LoadFromFile(cfg);
  if (!benchCfg) return 1;
  const Cut clip45{5000, 53000, {{10000, 13000}}};  // 48 s with 3 s removed
  std::vector<Cut> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({2000 + i * 11000, 2000 + i * 11000 + 8000, {{3000, 4000}}});
  std::vector<std::vector<std::string>> tenHand;
  for (int i = 0; i < 10; ++i) {
    tenHand.push_back(HandWrittenCommand(realFFmpeg->string(), video.string(), ten[i],
                                         CaptionChain(rec, ten[i], *benchCfg),
                                         (hand / fmt::format("c{}.mp4", i)).string()));
  }
  const int workers = app.renderWorkers;

  Side jobA, handA, jobB, jobC, handC;
  double encA = 0, encB = 0, encC = 0;
  const bool onlyC = std::getenv("BRISKLET_BENCH_ONLY") && std::string(std::getenv("BRISKLET_BENCH_ONLY")) == "c";
  for (int r = 1; r <= rounds && onlyC; ++r) {
    bool ok = true;
    // The side that runs first alternates, so a load that changes over time favours neither.
    double c = 0, hc = 0;
    if (r % 2 == 1) {
      c = runJob({"instagram"}, ten, encC);
      hc = RunPool(tenHand, workers, ok);
    } else {
      hc = RunPool(tenHand, workers, ok);
      c = runJob({"instagram"}, ten, encC);
    }
    if (c < 0 || !ok) return 1;
    std::printf("round %d: (c) job %.2f s / hand %.2f s = %.3f, encodes per cut %.2f\n", r, c, hc, c / hc, encC);
  }
  for (int r = 1; r <= rounds && !onlyC; ++r) {
    bool ok = true;
    // The side that runs first alternates, so a load that changes over time favours neither.
    const bool jobFirst = r % 2 == 1;
    const auto handA45 = [&] {
      return RunPool({HandWrittenCommand(realFFmpeg->string(), video.string(), clip45,
                                         CaptionChain(rec, clip45, *benchCfg), (hand / "a.mp4").string())},
                     1, ok);
    };
    double a = 0, ha = 0, b = 0, c = 0, hc = 0;
    if (jobFirst) {
      a = runJob({"instagram"}, {clip45}, encA);
      ha = handA45();
      b = runJob({"instagram", "tiktok", "youtube_shorts"}, {clip45}, encB);
      c = runJob({"instagram"}, ten, encC);
      hc = RunPool(tenHand, workers, ok);
    } else {
      hc = RunPool(tenHand, workers, ok);
      c = runJob({"instagram"}, ten, encC);
      b = runJob({"instagram", "tiktok", "youtube_shorts"}, {clip45}, encB);
      ha = handA45();
      a = runJob({"instagram"}, {clip45}, encA);
    }
    if (a < 0 || b < 0 || c < 0 || !ok) return 1;
    jobA.Add(a);
    handA.Add(ha);
    jobB.Add(b);
    jobC.Add(c);
    handC.Add(hc);
    std::printf(
        "round %d: (a) job %.2f s / hand %.2f s = %.3f   (b) 3 platforms %.2f s / 1 platform = %.3f   "
        "(c) job %.2f s / hand %.2f s = %.3f\n",
        r, a, ha, a / ha, b, b / a, c, hc, c / hc);
    std::fflush(stdout);
  }
  if (onlyC) {
    if (argc <= 1) fs::remove_all(root);
    return 0;
  }
  std::printf("render workers: %d, source %d fps, preset %s, crf %s\n", workers, fps,
              ffmpeg::DefaultEncodeProfile().Preset.c_str(), ffmpeg::DefaultEncodeProfile().CRF.c_str());
  std::printf("(a) 45 s clip, captions + removal + keyframes: job / hand-written command = %.3f (target <= 1.10)\n",
              jobA.best / handA.best);
  std::printf("(b) three platforms / one platform                                     = %.3f (target <= 1.10)\n",
              jobB.best / jobA.best);
  std::printf("(c) ten clips at once: job / ten hand-written commands, %d at a time    = %.3f (target <= 1.10)\n",
              workers, jobC.best / handC.best);
  std::printf("encodes per cut: (a) %.2f  (b) %.2f for three platforms  (c) %.2f (target 1)\n", encA, encB, encC);
  if (argc <= 1) fs::remove_all(root);
  return 0;
}
