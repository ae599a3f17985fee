// The per-range pipeline through a scripted executor: which runs happen, in what shape, what is
// reported, and which files exist afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "base/process.h"
#include "fakes/captured_log.h"
#include "infrastructure/ffmpeg/splitter/splitter.h"
#include "support/wait_until.h"

namespace brisklet::ffmpeg {
namespace {

namespace fs = std::filesystem;

// Single: the whole clip in one run from the source; Pass1: the first of two runs (into a
// temporary clip); Burn / FromTmp: a second run from that clip, with or without captions.
enum class Pass { Single, Pass1, Burn, FromTmp };

bool HasArgContaining(const std::vector<std::string>& args, const std::string& needle) {
  return std::any_of(args.begin(), args.end(),
                     [&](const std::string& a) { return a.find(needle) != std::string::npos; });
}

bool DrawsCaptions(const std::vector<std::string>& args) {
  return HasArgContaining(args, "drawtext") || HasArgContaining(args, "_script");
}

Pass Classify(const std::vector<std::string>& args) {
  std::string out = fs::path(args.back()).filename().string();
  if (out.starts_with(".brisklet-pass1-")) return Pass::Pass1;
  if (HasArgContaining(args, "/.brisklet-pass1-")) return DrawsCaptions(args) ? Pass::Burn : Pass::FromTmp;
  return Pass::Single;
}

// The value after the n-th occurrence (from 0) of flag, or "" when absent.
std::string ArgAfter(const std::vector<std::string>& args, const std::string& flag, int n = 0) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == flag && n-- == 0) return args[i + 1];
  }
  return "";
}

// Writes each run's output file; a test's hook may fail or slow a run first.
class ScriptedExec : public CommandExecutor {
 public:
  std::function<CommandOutput(const ContextPtr&, Pass, const std::vector<std::string>&)> hook;

  CommandOutput Run(const ContextPtr& ctx, const std::string&, const std::vector<std::string>& args) override {
    int now = ++running_;
    {
      std::lock_guard lock(mu_);
      calls_.push_back(args);
      maxRunning_ = std::max(maxRunning_, now);
    }
    CommandOutput out{"", Ok()};
    if (hook) out = hook(ctx, Classify(args), args);
    if (out.Result) {
      std::ofstream(args.back()) << "clip";
      // A thumbnail the run writes itself (a still output before the clip).
      for (const std::string& a : args) {
        if (a.ends_with("_thumbnail.jpg")) std::ofstream(a) << "jpeg";
      }
    }
    --running_;
    return out;
  }
  // The run writes these lines on its progress pipe before it ends.
  std::function<std::vector<std::string>(Pass)> progressLines;
  CommandOutput RunReportingProgress(const ContextPtr& ctx, const std::string& program,
                                     const std::vector<std::string>& args, const ProgressLineFn& onProgress) override {
    if (progressLines) {
      for (const std::string& line : progressLines(Classify(args))) onProgress(line);
    }
    return Run(ctx, program, args);
  }
  std::vector<std::vector<std::string>> Calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::vector<Pass> Passes() {
    std::vector<Pass> p;
    for (const auto& c : Calls()) p.push_back(Classify(c));
    return p;
  }
  int MaxRunning() {
    std::lock_guard lock(mu_);
    return maxRunning_;
  }

 private:
  std::atomic<int> running_{0};
  std::mutex mu_;
  std::vector<std::vector<std::string>> calls_;
  int maxRunning_ = 0;
};

CommandOutput Failing(std::string err, std::string output) {
  return CommandOutput{std::move(output), Fail(std::move(err))};
}

struct Report {
  int current, total;
  std::string stage, path;
  double fraction;
};

class SplitterPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-splitter-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    out = dir / "out";
    cfgPath = dir / "config.json";
    // Thumbnails go to a program that fails at once: only the pipeline's own runs matter here.
    std::ofstream(cfgPath) << R"({"ffmpeg_path": "/bin/false", "ffprobe_path": "/bin/false"})";
    exec = std::make_shared<ScriptedExec>();
  }
  void TearDown() override { fs::remove_all(dir); }

  VideoSplitter Make(std::shared_ptr<WeightedSemaphore> sem = nullptr, int workers = 0) {
    return VideoSplitter(cfgPath, exec, EncoderSelector{"linux", false, {}}, std::move(sem), workers);
  }
  Result<std::vector<std::string>> Split(const std::vector<TimeRange>& ranges, VideoSplitter* s = nullptr,
                                         std::string source = "/src/talk.MOV", ContextPtr ctx = nullptr) {
    VideoSplitter local = Make();
    VideoSplitter& sp = s ? *s : local;
    return sp.SplitVideoSocialWithProgress(ctx ? ctx : Context::Background(), source, out.string(), "talk", "ig",
                                           ranges, [this](const SplitProgress& p) {
                                             std::lock_guard lock(mu);
                                             reports.push_back({p.Current, p.Total, p.Stage, p.Path, p.Fraction});
                                           });
  }
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    if (!fs::exists(out)) return names;
    for (const auto& e : fs::directory_iterator(out)) {
      std::string n = e.path().filename().string();
      if (n.starts_with(".brisklet-") || n.starts_with("_pre_") || n.find("_sub.wav") != std::string::npos) {
        names.push_back(n);
      }
    }
    return names;
  }

  fs::path dir, out, cfgPath;
  std::shared_ptr<ScriptedExec> exec;
  std::mutex mu;
  std::vector<Report> reports;
};

TimeRange Plain(int64_t start, int64_t end) {
  TimeRange r;
  r.StartMs = start;
  r.EndMs = end;
  r.CutOut.EffectStart = "none";
  r.CutOut.EffectEnd = "none";
  return r;
}

TimeRange WithCues(int64_t start, int64_t end) {
  TimeRange r = Plain(start, end);
  r.BurnSubtitles = true;
  r.Cues = {{0, 800, "Hello", 0, 0}, {900, 1500, "world", 0, 0}};
  return r;
}

TranscribeFn Transcriber(std::vector<SubtitleCue> cues, std::atomic<int>* calls = nullptr) {
  return [cues, calls](const ContextPtr&, const fs::path& clip, int64_t) -> Result<TranscribedSubtitles> {
    if (calls) ++*calls;
    if (!fs::exists(clip)) return Fail("clip missing");
    return TranscribedSubtitles{cues, fallbackBurnSubtitleStyle};
  };
}

TEST_F(SplitterPipeline, RequestChecksComeBeforeAnyRun) {
  struct Case {
    std::string stem, prefix, input, outDir;
    std::vector<TimeRange> ranges;
    std::string error;
  };
  std::string o = (dir / "o").string();
  for (const Case& c : std::vector<Case>{
           {" ", "ig", "/a.mp4", o, {Plain(0, 1)}, "split video social: empty original stem"},
           {"s", " ", "/a.mp4", o, {Plain(0, 1)}, "split video social: empty platform prefix"},
           {"s", "ig", "", o, {Plain(0, 1)}, "split video social: empty input path"},
           {"s", "ig", "/a.mp4", " ", {Plain(0, 1)}, "split video social: empty output directory"},
           {"s", "ig", "/a.mp4", o, {}, "split video social: no ranges"},
           {"s",
            "ig",
            "/a.mp4",
            o,
            {Plain(0, 5000), Plain(5000, 5000)},
            "split video social: invalid range at index 1: startMs=5000 endMs=5000"},
           {"s",
            "ig",
            "/a.mp4",
            o,
            {Plain(-1, 5000)},
            "split video social: invalid range at index 0: startMs=-1 endMs=5000"},
       }) {
    auto r = Make().SplitVideoSocialWithProgress(Context::Background(), c.input, c.outDir, c.stem, c.prefix, c.ranges,
                                                 nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), c.error);
  }
  EXPECT_TRUE(exec->Calls().empty());
  EXPECT_FALSE(fs::exists(o));
}

TEST_F(SplitterPipeline, ProgressCountsEveryStepAndNamesFollowTheSource) {
  fakes::CapturedLog log;
  TimeRange transcribed = Plain(0, 4000);
  transcribed.BurnSubtitles = true;
  transcribed.TranscribeFn = Transcriber({{0, 900, "hi", 0, 0}});
  auto r = Split({transcribed, WithCues(5000, 9000), Plain(10000, 12000)});
  ASSERT_TRUE(r) << r.error().Text();
  ASSERT_EQ(r->size(), 3u);
  for (const auto& p : *r) {
    EXPECT_TRUE(std::regex_match(fs::path(p).filename().string(), std::regex("ig_part_[0-9a-f]{8}\\.mov"))) << p;
    EXPECT_EQ(fs::path(p).parent_path(), out);
    EXPECT_TRUE(fs::exists(p));
  }
  std::set<int> currents;
  std::map<std::string, int> stages;
  for (const auto& rep : reports) {
    EXPECT_EQ(rep.total, 6);
    currents.insert(rep.current);
    stages[rep.stage]++;
  }
  EXPECT_EQ(currents, (std::set<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(stages, (std::map<std::string, int>{{"transcribing", 1}, {"subtitles", 2}, {"encode", 3}}));
  // Known cues are drawn in the clip's one run; only captions that need the rendered clip's own
  // transcription take a first run into a temporary clip and a caption pass.
  auto calls = exec->Calls();
  ASSERT_EQ(calls.size(), 4u);
  int single = 0, captioned = 0;
  for (const auto& c : calls) {
    if (Classify(c) != Pass::Single) continue;
    ++single;
    captioned += DrawsCaptions(c) ? 1 : 0;
  }
  EXPECT_EQ(single, 2);
  EXPECT_EQ(captioned, 1);
  auto passes = exec->Passes();
  EXPECT_EQ(std::count(passes.begin(), passes.end(), Pass::Pass1), 1);
  EXPECT_EQ(std::count(passes.begin(), passes.end(), Pass::Burn), 1);
  EXPECT_TRUE(Leftovers().empty());
  // Telemetry: job events and stage timings.
  EXPECT_EQ(log.Count("msg=render.job event=split_start platform_prefix=ig ranges=3"), 1);
  EXPECT_EQ(log.Count("event=split_done"), 1);
  EXPECT_EQ(log.Count("msg=render.stage stage=pass1 "), 3);
  EXPECT_EQ(log.Count("stage=pass2_burn"), 1);
  EXPECT_EQ(log.Count("stage=transcribe"), 1);
  EXPECT_EQ(log.Count("stage=range_total"), 3);
  // A clip rendered in one run writes its thumbnail in that run (a still output ahead of the
  // clip); only the two-run clip needs a separate extraction (/bin/false here, which only logs).
  for (const auto& c : calls) {
    if (Classify(c) != Pass::Single) continue;
    auto still = std::find_if(c.begin(), c.end(), [](const std::string& a) { return a.ends_with("_thumbnail.jpg"); });
    ASSERT_NE(still, c.end());
    EXPECT_LT(still - c.begin(), static_cast<long>(c.size()) - 1);
    EXPECT_EQ(*(still - 1), "4");  // the thumbnail JPEG quality
  }
  EXPECT_TRUE(fs::exists(out / (fs::path((*r)[1]).stem().string() + "_thumbnail.jpg")));
  EXPECT_TRUE(fs::exists(out / (fs::path((*r)[2]).stem().string() + "_thumbnail.jpg")));
  EXPECT_EQ(log.Count("stage=thumbnail"), 1);
  EXPECT_EQ(log.Count("cut thumbnail failed: path="), 1);
}

TEST_F(SplitterPipeline, EncodesReportHowMuchOfTheClipTheyHaveWritten) {
  // Every run writes a quarter, a half, then all of a 3 s output, in ffmpeg's progress blocks.
  exec->progressLines = [](Pass) {
    return std::vector<std::string>{"out_time_us=N/A",   "out_time_us=750000",         "out_time_ms=750000",
                                    "progress=continue", "out_time=00:00:01.500000\r", "out_time_us=3000000",
                                    "progress=end"};
  };
  TimeRange removed = Plain(10000, 14000);
  removed.RemovalIntervals = {{1000, 2000}};  // 3 s of output
  TimeRange twoRuns = Plain(20000, 23000);
  twoRuns.BurnSubtitles = true;
  twoRuns.TranscribeFn = Transcriber({{0, 900, "hi", 0, 0}});
  VideoSplitter oneAtATime = Make(nullptr, 1);
  auto r = Split({removed, twoRuns}, &oneAtATime);
  ASSERT_TRUE(r) << r.error().Text();

  // Each range is half the run; the two-run range gives each of its runs half of its share. The
  // ranges wait for the one render slot in whichever order their threads reach it.
  std::vector<double> encoding;
  std::vector<std::string> paths;
  double last = 0;
  for (const Report& rep : reports) {
    EXPECT_GE(rep.fraction, last) << rep.stage;
    last = rep.fraction;
    if (rep.stage != "encoding") continue;
    encoding.push_back(rep.fraction);
    paths.push_back(rep.path);
  }
  ASSERT_EQ(paths.size(), 9u);
  const bool oneRunFirst = paths.front() == (*r)[0];
  const std::string& a = (*r)[oneRunFirst ? 0 : 1];
  const std::string& b = (*r)[oneRunFirst ? 1 : 0];
  const size_t firstCount = oneRunFirst ? 3 : 6;
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(paths[i], i < firstCount ? a : b) << i;
  const std::vector<double> oneRunFirstShares = {0.125, 0.25, 0.5, 0.5625, 0.625, 0.75, 0.8125, 0.875, 1.0};
  const std::vector<double> twoRunsFirstShares = {0.0625, 0.125, 0.25, 0.3125, 0.375, 0.5, 0.625, 0.75, 1.0};
  EXPECT_EQ(encoding, oneRunFirst ? oneRunFirstShares : twoRunsFirstShares);
  EXPECT_EQ(reports.back().stage, "encode");
  EXPECT_EQ(reports.back().current, reports.back().total);
  EXPECT_EQ(reports.back().fraction, 1.0);
}

TEST_F(SplitterPipeline, TelemetrySwitchSilencesRecords) {
  std::ofstream(cfgPath) << R"({"ffmpeg_path": "/bin/false", "render_telemetry": false})";
  fakes::CapturedLog log;
  ASSERT_TRUE(Split({Plain(0, 1000)}));
  EXPECT_EQ(log.Count("render.job"), 0);
  EXPECT_EQ(log.Count("render.stage"), 0);
}

TEST_F(SplitterPipeline, NoSpeechFallsBackToPostOnlyOrRename) {
  std::atomic<int> calls{0};
  TimeRange faded = Plain(0, 3000);
  faded.BurnSubtitles = true;
  faded.CutOut.EffectEnd = "fade";
  faded.TranscribeFn = Transcriber({}, &calls);
  auto r = Split({faded});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(exec->Passes(), (std::vector<Pass>{Pass::Pass1, Pass::FromTmp}));
  EXPECT_TRUE(HasArgContaining(exec->Calls()[1], "fade=t=out"));  // the deferred effect still applies
  EXPECT_FALSE(HasArgContaining(exec->Calls()[0], "fade=t=out"));

  exec = std::make_shared<ScriptedExec>();
  TimeRange bare = Plain(0, 3000);
  bare.BurnSubtitles = true;
  bare.TranscribeFn = Transcriber({}, &calls);
  r = Split({bare});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(exec->Passes(), (std::vector<Pass>{Pass::Pass1}));  // renamed, no second run
  EXPECT_TRUE(fs::exists((*r)[0]));
  EXPECT_EQ(calls.load(), 2);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(SplitterPipeline, CrashWhileDrawingCaptionsDeliversTheClipWithoutThem) {
  fakes::CapturedLog log;
  exec->hook = [](const ContextPtr&, Pass, const std::vector<std::string>& args) {
    return DrawsCaptions(args) ? Failing("signal: segmentation fault", "drawtext blew up") : CommandOutput{"", Ok()};
  };
  TimeRange r0 = WithCues(0, 3000);
  r0.CutOut.EffectEnd = "fade";
  auto r = Split({r0});
  ASSERT_TRUE(r) << r.error().Text();
  auto calls = exec->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(DrawsCaptions(calls[0]));
  // The same clip again without the caption chain, its effects kept.
  EXPECT_FALSE(DrawsCaptions(calls[1]));
  EXPECT_TRUE(HasArgContaining(calls[1], "fade=t=out"));
  // Both runs write the clip's temporary name, which becomes the clip once the fallback succeeded.
  EXPECT_EQ(calls[1].back(), calls[0].back());
  EXPECT_EQ(fs::path(calls[0].back()).filename().string(),
            ".brisklet-part-" + fs::path((*r)[0]).filename().string().substr(std::string("ig_part_").size()));
  EXPECT_TRUE(fs::exists((*r)[0]));
  EXPECT_EQ(log.Count("[WARNING] subtitle burn crashed (signal): signal: segmentation fault"), 1);
  EXPECT_EQ(log.Count("[WARNING] rendered " + (*r)[0] + " without subtitles (signal fallback)"), 1);
  EXPECT_EQ(log.Count("[ffmpeg burn] cmd: /bin/false "), 2);  // primary and fallback command lines
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(SplitterPipeline, CaptionRunFailuresAreReportedAndLeaveNoTemporaryClip) {
  struct Case {
    bool transcribed;  // captions from the rendered clip: a caption pass after a first run
    std::function<CommandOutput(Pass)> behaviour;
    std::string want;  // the error after "split video social ffmpeg <burn|cut> [<final>]: "
  };
  auto captionsCrash = [](Pass p, const char* err, const char* out) {
    return p == Pass::Burn || p == Pass::Single ? Failing(err, out) : CommandOutput{"", Ok()};
  };
  for (const Case& c : std::vector<Case>{
           {true, [&](Pass p) { return captionsCrash(p, "exit status 1", "bad filter"); }, "exit status 1\nbad filter"},
           {true,
            [](Pass p) {
              if (p == Pass::Burn) return Failing("signal: bus error", "x");
              if (p == Pass::FromTmp) return Failing("exit status 2", "no space");
              return CommandOutput{"", Ok()};
            },
            "signal crash + fallback failed: exit status 2\nno space"},
           {false, [&](Pass p) { return captionsCrash(p, "exit status 1", "bad filter"); },
            "exit status 1\nbad filter"},
           {false,
            [calls = std::make_shared<int>(0)](Pass) {
              return ++*calls == 1 ? Failing("signal: killed", "x") : Failing("exit status 2", "no space");
            },
            "signal crash + fallback failed: exit status 2\nno space"},
       }) {
    exec = std::make_shared<ScriptedExec>();
    exec->hook = [&](const ContextPtr&, Pass p, const std::vector<std::string>&) { return c.behaviour(p); };
    TimeRange range = WithCues(0, 3000);
    if (c.transcribed) {
      range.Cues.clear();
      range.TranscribeFn = Transcriber({{0, 900, "hi", 0, 0}});
    }
    auto r = Split({range});
    ASSERT_FALSE(r);
    std::smatch m;
    std::string text = r.error().Text();
    ASSERT_TRUE(std::regex_search(text, m, std::regex("^split video social ffmpeg (burn|cut) \\[([^\\]]+)\\]: ")));
    EXPECT_EQ(m[1], c.transcribed ? "burn" : "cut");
    EXPECT_EQ(text.substr(m.length()), c.want);
    EXPECT_TRUE(Leftovers().empty());
  }
}

// A clip is encoded under a temporary name in its folder and takes its final name only when the
// run succeeded: a failed run leaves neither a partial clip nor its temporary, and its message
// names the clip it was making.
TEST_F(SplitterPipeline, FailedRunLeavesNoPartialClipAndNamesIt) {
  exec->hook = [](const ContextPtr&, Pass, const std::vector<std::string>& args) {
    std::ofstream(args.back()) << "partial";
    for (const std::string& a : args) {
      if (a.ends_with("_thumbnail.jpg")) std::ofstream(a) << "partial";
    }
    return Failing("exit status 1", "Invalid data");
  };
  auto r = Split({Plain(0, 3000)});
  ASSERT_FALSE(r);
  const std::string written = exec->Calls()[0].back();
  EXPECT_TRUE(fs::path(written).filename().string().starts_with(".brisklet-part-")) << written;
  std::smatch m;
  const std::string text = r.error().Text();
  ASSERT_TRUE(
      std::regex_match(text, m, std::regex("split video social ffmpeg cut \\[(.+)\\]: exit status 1\nInvalid data")))
      << text;
  EXPECT_TRUE(std::regex_match(fs::path(m[1].str()).filename().string(), std::regex("ig_part_[0-9a-f]{8}\\.mov")));
  EXPECT_TRUE(fs::is_empty(out)) << "nothing of the failed clip is left";
}

TEST_F(SplitterPipeline, RemovedSpansAreCutInsideTheClipsOneRun) {
  struct Case {
    std::vector<RemovalInterval> removals;
    std::string seek, inputLength, outputLength;
    std::vector<std::string> graphHas;  // empty: no join in the graph
  };
  for (const Case& c : std::vector<Case>{
           // Two kept spans: the source opened at the first, both trimmed relative to it and joined.
           {{{2000, 4500}},
            "10.000000",
            "10.000000",
            "7.500000",
            {"[0:v]trim=0.000000:2.000000,setpts=PTS-STARTPTS[_kv0]",
             "[0:a]atrim=4.500000:10.000000,asetpts=PTS-STARTPTS[_ka1]",
             "[_kv0][_ka0][_kv1][_ka1]concat=n=2:v=1:a=1[_kv][_ka]", "[_kv]scale=1080:1920"}},
           // One kept span: a plain seek into it.
           {{{0, 3000}}, "13.000000", "", "7.000000", {}},
       }) {
    exec = std::make_shared<ScriptedExec>();
    TimeRange r = WithCues(10000, 20000);
    r.RemovalIntervals = c.removals;
    auto ok = Split({r});
    ASSERT_TRUE(ok) << ok.error().Text();
    auto calls = exec->Calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& args = calls[0];
    EXPECT_EQ(Classify(args), Pass::Single);
    EXPECT_TRUE(DrawsCaptions(args));
    EXPECT_EQ(ArgAfter(args, "-ss"), c.seek);
    EXPECT_EQ(ArgAfter(args, "-i"), "/src/talk.MOV");
    // "-t" before "-i" limits the input; the last "-t" is the output length.
    const bool inputLimited = !c.inputLength.empty();
    EXPECT_EQ(ArgAfter(args, "-t", 0), inputLimited ? c.inputLength : c.outputLength);
    EXPECT_EQ(ArgAfter(args, "-t", inputLimited ? 1 : 0), c.outputLength);
    const std::string graph = ArgAfter(args, "-filter_complex");
    for (const auto& part : c.graphHas) EXPECT_NE(graph.find(part), std::string::npos) << part << "\n" << graph;
    if (c.graphHas.empty()) {
      EXPECT_EQ(graph.find("concat"), std::string::npos) << graph;
    }
    EXPECT_TRUE(Leftovers().empty());
  }
}

TEST_F(SplitterPipeline, OtherPlatformsGetTheRenderedClipsByLink) {
  std::map<std::string, std::vector<Report>> seen;
  std::vector<PlatformTarget> targets;
  for (std::string prefix : {"ig", "tt", "yts"}) {
    targets.push_back({(out / prefix).string(), prefix, [&, prefix](const SplitProgress& p) {
                         std::lock_guard lock(mu);
                         seen[prefix].push_back({p.Current, p.Total, p.Stage, p.Path, p.Fraction});
                       }});
  }
  VideoSplitter s = Make();
  TimeRange titled = WithCues(0, 3000);
  titled.Title = "Back for the herbs!";
  auto results = s.SplitVideoSocialForPlatforms(Context::Background(), "/src/talk.mp4", "talk", targets,
                                                {titled, Plain(5000, 7000)});
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(exec->Calls().size(), 2u);  // each range rendered once for all three
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(targets[k].Prefix);
    ASSERT_TRUE(results[k]) << results[k].error().Text();
    ASSERT_EQ(results[k]->size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const fs::path clip = (*results[k])[i];
      EXPECT_EQ(clip.parent_path(), out / targets[k].Prefix);
      // The titled cut's clips are named after it on every platform.
      const std::string title = i == 0 ? "_back-for-the-herbs" : "";
      EXPECT_TRUE(
          std::regex_match(clip.filename().string(), std::regex(targets[k].Prefix + title + "_part_[0-9a-f]{8}\\.mp4")))
          << clip;
      EXPECT_TRUE(fs::equivalent(clip, (*results[0])[i]));  // the same file, not a second render
    }
    // Each platform hears every step, under its own clip names, up to the last.
    std::set<int> currents;
    for (const Report& r : seen[targets[k].Prefix]) {
      EXPECT_EQ(r.total, 3);
      EXPECT_EQ(fs::path(r.path).parent_path(), out / targets[k].Prefix);
      currents.insert(r.current);
      if (r.stage == "encode") {
        EXPECT_TRUE(fs::exists(r.path));
      }
    }
    EXPECT_EQ(currents, (std::set<int>{1, 2, 3}));
  }

  // A failed render fails every platform with its error.
  exec->hook = [](const ContextPtr&, Pass, const std::vector<std::string>&) {
    return Failing("exit status 1", "boom");
  };
  results = s.SplitVideoSocialForPlatforms(Context::Background(), "/src/talk.mp4", "talk", targets, {Plain(0, 1000)});
  for (const auto& r : results) {
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().Text().starts_with("split video social ffmpeg cut [" + (out / "ig").string()))
        << r.error().Text();
  }
}

TEST_F(SplitterPipeline, MissingWatermarkFailsTheRange) {
  TimeRange r = Plain(0, 1000);
  r.CutOut.WatermarkPath = (dir / "nope.png").string();
  auto res = Split({r});
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().Text(), "watermark: \"" + r.CutOut.WatermarkPath + "\": stat " + r.CutOut.WatermarkPath +
                                    ": no such file or directory");
  r.CutOut.WatermarkPath = dir.string();
  res = Split({r});
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().Text(), "watermark: \"" + dir.string() + "\": not a file");
  EXPECT_TRUE(exec->Calls().empty());
}

TEST_F(SplitterPipeline, SemaphoreAndWorkerLimitBoundConcurrentRuns) {
  std::atomic<int> entered{0};
  exec->hook = [&entered](const ContextPtr&, Pass, const std::vector<std::string>&) {
    // The first two runs wait for each other, so the limit is reached however threads are scheduled.
    ++entered;
    (void)tests::WaitUntil([&] { return entered >= 2; });
    return CommandOutput{"", Ok()};
  };
  std::vector<TimeRange> five(5, Plain(0, 1000));
  auto sem = std::make_shared<WeightedSemaphore>(2);
  VideoSplitter shared = Make(sem, 0);
  ASSERT_TRUE(Split(five, &shared));
  EXPECT_EQ(exec->MaxRunning(), 2);

  exec = std::make_shared<ScriptedExec>();
  exec->hook = [](const ContextPtr&, Pass, const std::vector<std::string>&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // slow runs: a second one would overlap
    return CommandOutput{"", Ok()};
  };
  VideoSplitter oneAtATime = Make(nullptr, 1);
  ASSERT_TRUE(Split(five, &oneAtATime));
  EXPECT_EQ(exec->MaxRunning(), 1);
}

TEST_F(SplitterPipeline, FirstFailureStopsTheOtherRanges) {
  std::atomic<bool> sawCancel{false}, otherRunning{false};
  exec->hook = [&](const ContextPtr& ctx, Pass, const std::vector<std::string>& args) {
    if (HasArgContaining(args, "-ss")) {  // the later range waits until it is stopped
      otherRunning = true;
      bool ended = ctx->WaitFor(std::chrono::seconds(10));
      sawCancel = ended;
      return Failing("context canceled", "");
    }
    (void)tests::WaitUntil([&] { return otherRunning.load(); });  // fail while the other range runs
    return Failing("exit status 1", "boom");
  };
  auto start = std::chrono::steady_clock::now();
  auto r = Split({Plain(0, 1000), Plain(5000, 6000)});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Text().ends_with("exit status 1\nboom")) << r.error().Text();
  EXPECT_TRUE(sawCancel);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(SplitterPipeline, CancelledCallerStopsWaitingRuns) {
  auto sem = std::make_shared<WeightedSemaphore>(1);
  ASSERT_TRUE(sem->TryAcquire(1));  // every run would wait for the semaphore
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::thread canceller([sem, cancel = cancel] {
    (void)tests::WaitUntil([&] { return sem->QueuedWaiters() > 0; });  // a run waits for its turn
    cancel();
  });
  VideoSplitter s = Make(sem, 0);
  auto r = Split({Plain(0, 1000)}, &s, "/src/talk.mp4", ctx);
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), kCancelled)) << r.error().Text();
  EXPECT_TRUE(exec->Calls().empty());
}

}  // namespace
}  // namespace brisklet::ffmpeg
