// Runs the built invocations with the real ffmpeg on generated media and checks the results
// with ffprobe: a 1080 x 1920 picture, the planned length within one frame, and sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/process.h"
#include "infrastructure/ffmpeg/captions/drawtext.h"
#include "infrastructure/ffmpeg/invocation/render_removals.h"
#include "infrastructure/ffmpeg/render/render_effects.h"
#include "infrastructure/ffmpeg/render/render_ranges.h"
#include "infrastructure/ffmpeg/splitter/render_passes.h"
#include "infrastructure/ffmpeg/splitter/render_single_pass.h"

namespace brisklet::ffmpeg {
namespace {

namespace fs = std::filesystem;

// It also sets the duration tolerance in ExpectClip: one frame, 0.1 s, matching the rate=10 of the
// generated sources.
constexpr double kFps = 10;  // low frame rate keeps 1080 x 1920 encodes quick on shared cores

// Runs argv as a child process with combine_output set, so the tool's stderr lands in stdout_text,
// which the assertions print on failure; an empty cwd leaves the working folder unchanged.
ProcessResult RunTool(std::vector<std::string> argv, const fs::path& cwd = {}) {
  ProcessOptions opts;
  opts.argv = std::move(argv);
  opts.combine_output = true;
  if (!cwd.empty()) opts.cwd = cwd;
  return RunProcess(Context::Background(), opts);
}

// What ffprobe reports about a rendered file.
struct Probed {
  // These defaults are what Probe returns when ffprobe fails or prints bad JSON, so a broken file
  // fails the ExpectClip checks instead of throwing.
  int width = 0, height = 0;
  bool hasAudio = false;
  double duration = 0;
};

Probed Probe(const fs::path& file) {
  // The file: prefix makes ffprobe read the path as a plain file, so names beginning with '-' or
  // holding colons are not taken as options or protocols.
  auto r = RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,width,height:format=duration", "-of",
                    "json", "file:" + file.string()});
  Probed p;
  if (!r.status) return p;
  // With exceptions off, invalid JSON yields a discarded value rather than a throw.
  auto j = nlohmann::json::parse(r.stdout_text, nullptr, false);
  if (j.is_discarded()) return p;
  for (const auto& s : j.value("streams", nlohmann::json::array())) {
    if (s.value("codec_type", "") == "video") {
      p.width = s.value("width", 0);
      p.height = s.value("height", 0);
    }
    if (s.value("codec_type", "") == "audio") p.hasAudio = true;
  }
  // ffprobe writes the container duration as a JSON string, hence atof; a missing field reads as
  // 0.
  p.duration = std::atof(j["format"].value("duration", "0").c_str());
  return p;
}

// The suite makes one temporary folder holding four generated inputs: a 6 s clip, a 4 s overlay
// clip, a logo and 1.5 s of music. Every test writes its outputs into that folder.
class RenderRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string tmpl = (fs::temp_directory_path() / "render_run_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    const std::vector<std::string> fast = {"-c:v",     "libx264", "-preset", "ultrafast",
                                           "-pix_fmt", "yuv420p", "-c:a",    "aac"};
    auto make = [&](std::vector<std::string> args, const fs::path& out) {
      std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
      argv.insert(argv.end(), args.begin(), args.end());
      argv.push_back(out.string());
      auto r = RunTool(argv);
      ASSERT_TRUE(r.status) << r.stdout_text;
    };
    // The source is landscape 640 x 360 at 10 fps with a 440 Hz tone, so the 1080 x 1920 size
    // checked later comes from the planned filters, not from the input.
    std::vector<std::string> src = {"-f",       "lavfi", "-i", "testsrc=size=640x360:rate=10:duration=6",
                                    "-f",       "lavfi", "-i", "sine=frequency=440:duration=6",
                                    "-shortest"};
    src.insert(src.end(), fast.begin(), fast.end());
    make(src, dir_ / "src.mp4");
    std::vector<std::string> ov = {"-f",       "lavfi", "-i", "testsrc2=size=320x240:rate=10:duration=4",
                                   "-f",       "lavfi", "-i", "sine=frequency=880:duration=4",
                                   "-shortest"};
    ov.insert(ov.end(), fast.begin(), fast.end());
    make(ov, dir_ / "overlay.mp4");
    // One 200 x 100 frame saved as PNG serves as both watermark and image overlay.
    make({"-f", "lavfi", "-i", "testsrc=size=200x100:rate=1", "-frames:v", "1"}, dir_ / "logo.png");
    // The music lasts 1.5 s, shorter than every rendered clip, so each audio track ends before its
    // clip does.
    make({"-f", "lavfi", "-i", "sine=frequency=220:duration=1.5", "-c:a", "aac"}, dir_ / "music.m4a");
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs inv with the real ffmpeg (fastest preset, few threads) and fails on any error.
  static void Render(Invocation inv) {
    // An empty preset stays empty and any other becomes ultrafast, so a profile without a preset
    // never gains the option.
    inv.Profile.Preset = inv.Profile.Preset.empty() ? "" : "ultrafast";
    // Inserted at the front of the output options, which ffmpeg applies to the output file named
    // after them.
    inv.OutputArgs.insert(inv.OutputArgs.begin(), {"-threads", "2"});
    OSCommandExecutor exec;
    CommandOutput out = exec.Run(Context::Background(), "ffmpeg", inv.Args());
    ASSERT_TRUE(out.Result) << out.Result.error().Text() << "\n" << out.Output;
  }

  static void ExpectClip(const fs::path& file, double seconds, bool audio = true) {
    const Probed p = Probe(file);
    EXPECT_EQ(p.width, 1080) << file;
    EXPECT_EQ(p.height, 1920) << file;
    // The tolerance is one frame plus 1 ms: for 3.0 s, durations from 2.899 to 3.101 pass.
    EXPECT_NEAR(p.duration, seconds, 1.0 / kFps + 1e-3) << file;
    EXPECT_EQ(p.hasAudio, audio) << file;
  }

  static fs::path P(const std::string& name) { return dir_ / name; }

  // Plans [startMs, endMs) of the source with the given options, as the per-range pipeline does.
  static RangePlan Plan(const CutOutputOptions& opts, int64_t startMs, int64_t endMs, TimeRange range = {}) {
    // Start and end overwrite whatever the caller set on range, so callers pass only keyframes,
    // cues and similar fields.
    range.StartMs = startMs;
    range.EndMs = endMs;
    RangeInputs in = ValidateRangeInputs(opts);
    // Length is endMs - startMs and the offset is startMs: Plan(opts, 1000, 4000) plans 3000 ms
    // starting 1 s into the source, using the range's own focus keyframes.
    return PlanRange(range, in, endMs - startMs, startMs, range.FocusKeyframes);
  }

  static inline fs::path dir_;
};

TEST_F(RenderRun, PlainWithEasedFocus) {
  TimeRange range;
  range.FocusKeyframes = {{0, 0.0, "ease"}, {1500, 1.0, "snap"}, {2500, 0.4, "snap"}};
  CutOutputOptions opts;
  // A position with no watermark file must not turn the watermark on; the plan is checked for that
  // below.
  opts.WatermarkPosition = "top_right";
  RangePlan plan = Plan(opts, 1000, 4000, range);
  ASSERT_FALSE(plan.HasWatermark);
  Render(BuildPass1Invocation(P("src.mp4").string(), plan, P("plain.mp4").string()));
  ExpectClip(P("plain.mp4"), 3.0);
}

TEST_F(RenderRun, WatermarkWithEffectsZoomAndMirror) {
  // Each pair of start and end effects is rendered to a file named after its start effect; 500 to
  // 3000 ms gives 2.5 s.
  for (auto [start, end] :
       {std::pair{"zoom_in", "vignette_end"}, std::pair{"flash", "fade"}, std::pair{"fade", "flash"}}) {
    CutOutputOptions opts;
    opts.WatermarkPath = P("logo.png").string();
    opts.WatermarkPosition = "bottom_left";
    opts.EffectStart = start;
    opts.EffectEnd = end;
    opts.MirrorHorizontal = true;
    RangePlan plan = Plan(opts, 500, 3000);
    ASSERT_TRUE(plan.HasWatermark);
    const fs::path out = P(std::string("wm-") + start + ".mp4");
    Render(BuildPass1Invocation(P("src.mp4").string(), plan, out.string()));
    ExpectClip(out, 2.5);
  }
}

TEST_F(RenderRun, AudioTracksWithFades) {
  CutOutputOptions opts;
  opts.EffectStart = "fade";
  opts.EffectEnd = "fade";
  opts.AudioTracks = {{P("music.m4a").string(), 0.4, 500, 1000, 0},
                      {P("music.m4a").string(), 0.2, 0, 0, 1200},
                      {P("music.m4a").string(), 0.9, 0, 9000, 0}};  // the last starts after the clip
  RangePlan plan = Plan(opts, 0, 4000);
  // Several AudioTracks make the plan take the track mix route, and the clip must still have
  // sound.
  ASSERT_TRUE(plan.UseTrackMix);
  Render(BuildPass1Invocation(P("src.mp4").string(), plan, P("tracks.mp4").string()));
  ExpectClip(P("tracks.mp4"), 4.0);
}

TEST_F(RenderRun, LegacyBackgroundWithWatermarkAndImage) {
  // Runs with and without a watermark; in both, a BgAudioPath with no AudioTracks must choose the
  // legacy background audio route.
  for (bool watermark : {true, false}) {
    CutOutputOptions opts;
    if (watermark) opts.WatermarkPath = P("logo.png").string();
    opts.BgAudioPath = P("music.m4a").string();
    opts.BgAudioVolume = 0.5;
    opts.BgAudioOffsetMs = 300;
    opts.EffectEnd = "fade";
    opts.ImageOverlays = {{P("logo.png").string(), 0.1, 0.1, 0.5, 0.1, 500, 1500, "fade", "slide_left", 1, 0.6}};
    RangePlan plan = Plan(opts, 2000, 5000);
    ASSERT_TRUE(plan.UseLegacyBgAudio);
    const fs::path out = P(watermark ? "legacy-wm.mp4" : "legacy.mp4");
    Render(BuildPass1Invocation(P("src.mp4").string(), plan, out.string()));
    ExpectClip(out, 3.0);
  }
}

TEST_F(RenderRun, ImageAndVideoOverlays) {
  for (bool watermark : {true, false}) {
    CutOutputOptions opts;
    if (watermark) opts.WatermarkPath = P("logo.png").string();
    opts.EffectStart = "flash";
    opts.AudioTracks = {{P("music.m4a").string(), 0.3, 0, 0, 0}};
    opts.ImageOverlays = {{P("logo.png").string(), 0.0, 0.7, 0.4, 0.1, 0, 3000, "slide_right", "slide_bottom", 2, 1},
                          {P("logo.png").string(), 0.6, 0.1, 0.3, 0.05, 5000, 1000, "", "", 1, 1}};  // after the end
    VideoOverlay v;
    v.FilePath = P("overlay.mp4").string();
    v.TimelineStartMs = 500;
    v.DurationMs = 2000;
    v.SourceOffsetMs = 1000;
    v.X = 0.2;
    v.Y = 0.3;
    v.Width = 0.6;
    v.Height = 0.3;
    v.Opacity = 0.8;
    v.Volume = 0.5;
    v.EffectIn = "fade";
    v.EffectOut = "slide_top";
    v.EffectDurMs = 300;
    v.HasAudio = true;
    // A copy without audio, starting at 0, fully opaque and with another entry effect, so overlays
    // both with and without sound enter the same graph.
    VideoOverlay quiet = v;
    quiet.HasAudio = false;
    quiet.TimelineStartMs = 0;
    quiet.Opacity = 1;
    quiet.EffectIn = "slide_left";
    opts.VideoOverlays = {v, quiet};
    RangePlan plan = Plan(opts, 1000, 4000);
    ASSERT_TRUE(plan.HasVideoOverlays && plan.HasImageOverlays && plan.UseTrackMix);
    const fs::path out = P(watermark ? "overlays-wm.mp4" : "overlays.mp4");
    Render(BuildPass1Invocation(P("src.mp4").string(), plan, out.string()));
    ExpectClip(out, 3.0);
  }
}

TEST_F(RenderRun, RemovalsThenPass1) {
  // Several kept spans: trimmed and joined.
  const std::vector<KeepSegment> keep = computeKeepSegments(0, 6000, {{1000, 2000}, {3000, 3500}});
  // Removing [1000, 2000) and [3000, 3500) from 0 to 6000 ms keeps [0, 1000), [2000, 3000) and
  // [3500, 6000): three spans, 4500 ms in all, which is why the final clip is 4.5 s.
  ASSERT_EQ(keep.size(), 3u);
  Render(BuildRemovalExtractInvocation(P("src.mp4").string(), P("removed.mp4").string(), keep));
  TimeRange range;
  range.FocusKeyframes =
      remapFocusKeyframesForRemovals(6000, {{1000, 2000}, {3000, 3500}}, {{2500, 0.9, "ease"}, {4000, 0.1, "snap"}});
  CutOutputOptions opts;
  opts.EffectEnd = "fade";
  RangePlan plan = Plan(opts, 0, 4500, range);
  Render(BuildPass1Invocation(P("removed.mp4").string(), plan, P("removed-final.mp4").string()));
  ExpectClip(P("removed-final.mp4"), 4.5);

  // One kept span: a seek and a length.
  const std::vector<KeepSegment> one = computeKeepSegments(1000, 5000, {{-500, 1000}});
  ASSERT_EQ(one.size(), 1u);
  Render(BuildRemovalExtractInvocation(P("src.mp4").string(), P("removed-one.mp4").string(), one));
  // Probed directly instead of through ExpectClip, which would also demand a 1080 x 1920 picture.
  const Probed p = Probe(P("removed-one.mp4"));
  EXPECT_NEAR(p.duration, 3.0, 1.0 / kFps + 1e-3);
  EXPECT_TRUE(p.hasAudio);
}

TEST_F(RenderRun, DeferredEffectsInSubtitlePassPostOnlyAndFallback) {
  TimeRange range;
  range.BurnSubtitles = true;
  range.Cues = {SubtitleCue{0, 1000, "hello", 0, 0}};
  CutOutputOptions opts;
  opts.WatermarkPath = P("logo.png").string();
  opts.EffectStart = "fade";
  opts.EffectEnd = "vignette_end";
  RangePlan plan = Plan(opts, 0, 3000, range);
  // With subtitles to burn and these options, DeferPostToPass2 must be set; plan.VideoPost and
  // plan.AudioPost then go into the second pass below.
  ASSERT_TRUE(plan.DeferPostToPass2);
  Render(BuildPass1Invocation(P("src.mp4").string(), plan, P("p1.mp4").string()));
  ExpectClip(P("p1.mp4"), 3.0);

  // A subtitle stand-in long enough to go through a filter script.
  std::string burn = plan.VideoPost + ",drawbox=x=100:y=1500:w=880:h=120:color=white@0.5:t=fill";
  while (burn.size() <= kMaxInlineFilterBytes) burn += ",null";
  auto p2 = BuildPass2Invocation(P("p1.mp4").string(), P("final.mp4").string(), burn, plan.AudioPost);
  ASSERT_TRUE(p2) << p2.error().Text();
  ASSERT_EQ(p2->Inv.FilterArgs.at(0), "-filter_script:v");
  // The script path is kept before Cleanup so its removal can be checked.
  const fs::path script = p2->Inv.FilterArgs.at(1);
  Render(p2->Inv);
  // Cleanup comes only after the render, since ffmpeg reads the script while running.
  p2->Cleanup();
  EXPECT_FALSE(fs::exists(script));
  ExpectClip(P("final.mp4"), 3.0);

  Render(BuildPostOnlyInvocation(P("p1.mp4").string(), P("post.mp4").string(), plan.VideoPost, plan.AudioPost));
  ExpectClip(P("post.mp4"), 3.0);
  Render(BuildPostOnlyInvocation(P("p1.mp4").string(), P("post-copy.mp4").string(), plan.VideoPost, ""));
  ExpectClip(P("post-copy.mp4"), 3.0);
  Render(BuildBurnFallbackInvocation(P("p1.mp4").string(), P("fallback.mp4").string()));
  ExpectClip(P("fallback.mp4"), 3.0);
}

// Mean absolute difference of two gray 1080 x 1920 frames over rows [y0, y1).
double BandDifference(const std::string& a, const std::string& b, int y0, int y1) {
  double sum = 0;
  // Gray frames hold one byte per pixel, so row y starts at byte y * 1080; bytes are cast to
  // unsigned char so values above 127 do not read as negative.
  for (size_t i = static_cast<size_t>(y0) * 1080; i < static_cast<size_t>(y1) * 1080; ++i) {
    sum += std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]));
  }
  // Callers check that both frames are 1080 * 1920 bytes first; for rows [0, 1220) the sum is
  // divided by 1220 * 1080 pixels.
  return sum / ((y1 - y0) * 1080.0);
}

std::string GrayFrame(const fs::path& clip, double sec) {
  // -ss before -i seeks the input, and one frame goes to stdout as raw gray bytes; -loglevel error
  // keeps stderr quiet, since RunTool merges it into the same text.
  auto r = RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-ss", Sec6(sec), "-i", clip.string(), "-frames:v",
                    "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
  return r.status ? r.stdout_text : "";
}

TEST_F(RenderRun, OneRunCutsRemovalsComposesAndDrawsCaptions) {
  // 0.5-5.5 s of the source without [1.5, 2.5) and [3.5, 4.0): 3.5 s in three kept spans.
  TimeRange range;
  range.StartMs = 500;
  range.EndMs = 5500;
  range.BurnSubtitles = true;
  range.RemovalIntervals = {{1000, 2000}, {3000, 3500}};
  range.Cues = {SubtitleCue{0, 1200, "HELLO THERE", 0, 0}};  // clip time, removals already out
  // Kept spans are 0.5-1.5, 2.5-3.5 and 4.0-5.5 s, that is 1.0 + 1.0 + 1.5 = 3.5 s, the length and
  // offset handed to PlanRange below.
  const std::vector<KeepSegment> keep = computeKeepSegments(range.StartMs, range.EndMs, range.RemovalIntervals);
  ASSERT_EQ(keep.size(), 3u);
  const auto keyframes =
      remapFocusKeyframesForRemovals(5000, range.RemovalIntervals, {{0, 0.2, "ease"}, {2500, 0.8, "snap"}});
  SubtitleStyle style = fallbackBurnSubtitleStyle;
  style.FontFamily = "DejaVu Sans";
  const std::string captions = BuildDrawtextFilter(range.Cues, style);
  ASSERT_FALSE(captions.empty());

  CutOutputOptions composed;  // a graph: watermark, a music track, an image, effects under the captions
  composed.WatermarkPath = P("logo.png").string();
  composed.WatermarkPosition = "top_left";
  composed.EffectStart = "flash";
  composed.EffectEnd = "fade";
  composed.AudioTracks = {{P("music.m4a").string(), 0.4, 0, 500, 0}};
  composed.ImageOverlays = {{P("logo.png").string(), 0.5, 0.3, 0.3, 0.1, 0, 3000, "fade", "", 1, 1}};
  CutOutputOptions plain;  // simple filters only
  // Each plan, once with a composed graph and once with simple filters, is rendered with and
  // without captions so frames can be compared pixel by pixel.
  for (const auto& [name, opts] : {std::pair{"composed", composed}, std::pair{"plain", plain}}) {
    SCOPED_TRACE(name);
    RangePlan plan = PlanRange(range, ValidateRangeInputs(opts), 3500, 500, keyframes);
    const fs::path withCaptions = P(std::string("one-") + name + ".mp4");
    const fs::path without = P(std::string("one-") + name + "-nocap.mp4");
    for (const auto& [out, text] : {std::pair{withCaptions, captions}, std::pair{without, std::string()}}) {
      const fs::path thumb = P(out.stem().string() + "_thumbnail.jpg");
      auto run = BuildSinglePassInvocation(P("src.mp4").string(), plan, keep, text, out.string(), thumb.string());
      ASSERT_TRUE(run) << run.error().Text();
      Render(run->Inv);
      run->Cleanup();
      ExpectClip(out, 3.5);
      // The same run wrote the thumbnail: one 480 px wide image of the 9:16 picture.
      const Probed still = Probe(thumb);
      // 854 is 480 * 1920 / 1080 = 853.3, rounded to an even height.
      EXPECT_EQ(still.width, 480);
      EXPECT_EQ(still.height, 854);
    }
    // The caption shows in the lower part while its cue lasts and nowhere else, ever.
    const int low = 1920 - 700;
    // 0.3 s and 1.0 s fall inside the cue's 0-1.2 s; 2.0 s and 3.2 s fall after it.
    for (double t : {0.3, 1.0, 2.0, 3.2}) {
      const std::string a = GrayFrame(withCaptions, t), b = GrayFrame(without, t);
      ASSERT_EQ(a.size(), 1080u * 1920u);
      ASSERT_EQ(b.size(), a.size());
      // Above the band, the two renders must average under one gray level apart at every sampled
      // time.
      EXPECT_LT(BandDifference(a, b, 0, low), 1.0) << "t=" << t;
      if (t < 1.2) {
        EXPECT_GT(BandDifference(a, b, low, 1920), 2.0) << "t=" << t;
      } else {
        EXPECT_LT(BandDifference(a, b, low, 1920), 1.0) << "t=" << t;
      }
    }
  }
}

TEST_F(RenderRun, OddPathsReachFfmpegAsFiles) {
  // Relative names starting with '-' or holding quotes, spaces, backslashes and colons, run from their folder.
  const fs::path sub = P("odd dir");
  fs::create_directories(sub);
  const std::string srcName = "-src 'q\" \\b.mp4";
  const std::string logoName = "-logo:1.png";
  fs::copy_file(P("src.mp4"), sub / srcName);
  fs::copy_file(P("logo.png"), sub / logoName);
  CutOutputOptions opts;
  opts.WatermarkPath = (sub / logoName).string();  // validated as an absolute path
  RangePlan plan = Plan(opts, 0, 2000);
  ASSERT_TRUE(plan.HasWatermark);
  plan.WatermarkPath = logoName;  // and handed over relative
  Invocation inv = BuildPass1Invocation(srcName, plan, "-out \"1\".mp4");
  // Render is not used here because it cannot set a working folder, so the preset is set by hand.
  inv.Profile.Preset = "ultrafast";
  // The full argv starts with ffmpeg and runs inside the odd folder, so every relative name
  // resolves there.
  auto r = RunTool(
      [&] {
        std::vector<std::string> argv = {"ffmpeg"};
        auto a = inv.Args();
        argv.insert(argv.end(), a.begin(), a.end());
        return argv;
      }(),
      sub);
  ASSERT_TRUE(r.status) << r.stdout_text;
  ExpectClip(sub / "-out \"1\".mp4", 2.0);
}

}  // namespace
}  // namespace brisklet::ffmpeg
