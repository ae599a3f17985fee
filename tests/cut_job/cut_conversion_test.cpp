// Turning the interface's cuts into render ranges, and where job folders go.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/render/cut_jobs.h"

namespace brisklet::app {
namespace {

namespace fs = std::filesystem;

// buildSplitRanges gets three inputs and returns two ranges with two styles. The reversed `bad`
// range is dropped without leaving a slot, so index 0 comes from `a` and index 1 from `b`.
TEST(CutConversion, EffectsKeyframesRemovalsAndCues) {
  ffmpeg::CutOutputOptions job;
  job.EffectStart = "fade";
  job.EffectEnd = "fade";
  job.WatermarkPath = "/w.png";
  CutRangeInput a;
  a.StartMs = 1000;
  a.EndMs = 9000;
  a.BurnSubtitles = true;
  // The range's name replaces the job's "fade" once trimmed. "zoom_in" is only an entry effect, so
  // the exit side comes out "none" rather than keeping "fade".
  a.CutEffectStart = " zoom_in ";
  a.CutEffectEnd = "zoom_in";
  // Only {100, 200} survives: {300, 300} has zero length and {500, 400} ends before it starts.
  a.RemovalIntervals = {{100, 200}, {300, 300}, {500, 400}};
  // Transitions are trimmed and lowercased ("EASE " becomes "ease"), while "linear" and an empty
  // transition both come out as "snap".
  a.FocusKeyframes = {{0, 0.2, "EASE "}, {500, 0.7, "linear"}, {900, 0.5, ""}};
  // The zero-length cue at 600 is dropped, leaving only "Hi".
  a.SubtitleCues = {{0, 500, "Hi"}, {600, 600, "x"}};
  a.SubtitleStyle = ffmpeg::CutDraftSubtitleStyle{};
  a.SubtitleStyle->FontFamily = "Inter";
  a.MirrorHorizontal = true;
  // The first overlay's path is trimmed to "/img.png"; the second has an empty path and is
  // dropped, leaving one overlay.
  a.ImageOverlays = {{"i", " /img.png ", 0.1, 0.1, 0.2, 0.2, 0, 1000, "", "", 0, 1},
                     {"j", "", 0, 0, 0, 0, 0, 1000, "", ""}};
  // End before start makes this range unusable, so it produces neither a range nor a style.
  CutRangeInput bad;
  bad.StartMs = 5000;
  bad.EndMs = 4000;
  CutRangeInput b;
  b.StartMs = 0;
  b.EndMs = 500;
  // "vignette_end" is only an exit effect, so `b` gets "none" at the start; `b` sets no style and
  // no mirroring, so neither is carried over from `a`.
  b.CutEffectStart = "vignette_end";
  b.CutEffectEnd = "vignette_end";

  auto [ranges, styles] = buildSplitRanges({a, bad, b}, job);
  ASSERT_EQ(ranges.size(), 2u);
  ASSERT_EQ(styles.size(), 2u);
  const ffmpeg::TimeRange& r = ranges[0];
  EXPECT_EQ(r.CutOut.EffectStart, "zoom_in");
  EXPECT_EQ(r.CutOut.EffectEnd, "none");
  EXPECT_EQ(r.CutOut.WatermarkPath, "/w.png");
  EXPECT_TRUE(r.CutOut.MirrorHorizontal);
  ASSERT_EQ(r.CutOut.ImageOverlays.size(), 1u);
  EXPECT_EQ(r.CutOut.ImageOverlays[0].FilePath, "/img.png");
  EXPECT_EQ(r.RemovalIntervals, (std::vector<ffmpeg::RemovalInterval>{{100, 200}}));
  EXPECT_EQ(r.FocusKeyframes,
            (std::vector<ffmpeg::FocusKeyframe>{{0, 0.2, "ease"}, {500, 0.7, "snap"}, {900, 0.5, "snap"}}));
  ASSERT_EQ(r.Cues.size(), 1u);
  EXPECT_EQ(r.Cues[0].Text, "Hi");
  EXPECT_TRUE(r.BurnSubtitles);
  EXPECT_EQ(styles[0]->FontFamily, "Inter");
  // The styles vector runs parallel to the ranges, so `b`, which has no SubtitleStyle, leaves an
  // empty optional in its slot.
  EXPECT_FALSE(styles[1].has_value());
  EXPECT_EQ(ranges[1].CutOut.EffectStart, "none");
  EXPECT_EQ(ranges[1].CutOut.EffectEnd, "vignette_end");
  EXPECT_FALSE(ranges[1].CutOut.MirrorHorizontal);
}

// Entry and exit effects come from different sets; a blank name keeps the job's effect.
TEST(CutConversion, RangeEffectsFromTheirOwnSets) {
  ffmpeg::CutOutputOptions job;
  job.EffectStart = "flash";
  job.EffectEnd = "flash";
  struct Case {
    std::string name, start, end;
  };
  // Each case is a name and the expected entry and exit effect. Names are trimmed but compared
  // case-sensitively, so "FADE" and unknown names like "mirror" give "none" on both sides. A name
  // that trims to nothing keeps the job's "flash".
  for (const Case& c : std::vector<Case>{{"fade", "fade", "fade"},
                                         {"flash", "flash", "flash"},
                                         {"zoom_in", "zoom_in", "none"},
                                         {"vignette_end", "none", "vignette_end"},
                                         {"none", "none", "none"},
                                         {" \tfade\n", "fade", "fade"},
                                         {"FADE", "none", "none"},
                                         {"mirror", "none", "none"},
                                         {"  ", "flash", "flash"}}) {
    CutRangeInput r;
    r.CutEffectStart = c.name;
    r.CutEffectEnd = c.name;
    // The range's names are merged onto the job's options, and the result is checked on both
    // sides.
    const ffmpeg::CutOutputOptions o = mergeCutOutForRange(job, r);
    EXPECT_EQ(o.EffectStart, c.start) << c.name;
    EXPECT_EQ(o.EffectEnd, c.end) << c.name;
  }
}

TEST(CutConversion, ClipLabelsFollowTheUsableRangesInOrder) {
  const auto range = [](int64_t start, int64_t end, std::string title = "", std::string description = "") {
    CutRangeInput r;
    r.StartMs = start;
    r.EndMs = end;
    r.ContextTitle = std::move(title);
    r.Description = std::move(description);
    return r;
  };
  const CutRangeInput a = range(0, 1000, "First", "one");
  // The reversed range is never rendered, so it consumes no output path: the three paths go to a,
  // untitled and c in that order.
  const CutRangeInput skipped = range(900, 100, "Never rendered");
  const CutRangeInput untitled = range(2000, 3000);
  const CutRangeInput c = range(4000, 5000, "Third");
  const std::vector<CutRangeInput> ranges{a, skipped, untitled, c};
  // The untitled range still takes "/o/2.mp4" but gets no label entry; c's label keeps its title
  // with an empty description.
  EXPECT_EQ(
      clipLabels(ranges, {"/o/1.mp4", "/o/2.mp4", "/o/3.mp4"}),
      (std::map<std::string, cuthistory::ClipLabel>{{"/o/1.mp4", {"First", "one"}}, {"/o/3.mp4", {"Third", ""}}}));
  // A clip count that disagrees with the ranges labels nothing rather than the wrong clips.
  EXPECT_TRUE(clipLabels(ranges, {"/o/1.mp4", "/o/2.mp4"}).empty());
}

TEST(CutConversion, LoudnessFromTheRequestElseTheSetting) {
  struct Case {
    const char* request;
    const char* setting;
    std::optional<double> want;
  };
  // A non-empty request value wins over the setting. An empty request falls back to the setting;
  // an empty or unrecognised setting gives -14, and "off" in whichever value is used gives no
  // target.
  const Case cases[] = {
      {"", "", -14.0},       {"", "-16", -16.0},           {"", "off", std::nullopt}, {"", "bogus", -14.0},
      {"-14", "off", -14.0}, {"off", "-16", std::nullopt}, {"-16", "", -16.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request) + " / " + c.setting);
    StartCutJobInput in;
    in.Loudness = c.request;
    config::Config cfg;
    cfg.EvenLoudness = c.setting;
    EXPECT_EQ(jobLoudnessTarget(in, cfg), c.want);
  }
}

// Names are trimmed and matched regardless of case; an unknown platform yields an error whose text
// names it.
TEST(CutConversion, PlatformPrefixes) {
  EXPECT_EQ(*platformPrefix(" Instagram "), "ig");
  EXPECT_EQ(*platformPrefix("youtube_shorts"), "yts");
  EXPECT_EQ(*platformPrefix("TIKTOK"), "tt");
  EXPECT_EQ(platformPrefix("facebook").error().Text(), "unsupported platform: facebook");
}

// The temporary root holds a regular file "blocker", so any folder path under it cannot be
// created.
TEST(CutConversion, OutputParentFallsBackInOrder) {
  std::string tmpl = (fs::temp_directory_path() / "brisklet-parent-XXXXXX").string();
  fs::path root = ::mkdtemp(tmpl.data());
  std::ofstream(root / "blocker") << "x";
  config::Config cfg;
  cfg.OutputPath = (root / "wanted").string();
  // A configured folder that does not exist yet is created and returned.
  EXPECT_EQ(resolveCutsParentDir("/v/talk.mp4", cfg), (root / "wanted").string());
  EXPECT_TRUE(fs::is_directory(root / "wanted"));

  // A configured folder that cannot be made falls back to the default one, then to the source's.
  const char* home = std::getenv("HOME");
  std::string savedHome = home ? home : "";
  // A path under a file cannot be made, so the next choice is $HOME/Videos/Brisklet, with HOME
  // pointed at the temporary root.
  cfg.OutputPath = (root / "blocker" / "sub").string();
  ::setenv("HOME", root.c_str(), 1);
  EXPECT_EQ(resolveCutsParentDir("/v/talk.mp4", cfg), (root / "Videos" / "Brisklet").string());
  ::setenv("HOME", (root / "blocker").c_str(), 1);
  EXPECT_EQ(resolveCutsParentDir("/v/talk.mp4", cfg), "/v");
  ::setenv("HOME", savedHome.c_str(), 1);
  fs::remove_all(root);
}

}  // namespace
}  // namespace brisklet::app
