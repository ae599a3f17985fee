/*
 * Checks removal handling and range planning. Removal intervals in ms are normalised against the
 * clip, used to move focus keyframes onto the shortened timeline, and turned into keep segments in
 * seconds. Those segments become either a single -ss/-t extract or a trim and concat graph.
 * ValidateRangeInputs cleans the cut options, and PlanRange derives the flags and chains for one
 * range.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "infrastructure/ffmpeg/invocation/render_removals.h"
#include "infrastructure/ffmpeg/render/render_framing.h"
#include "infrastructure/ffmpeg/render/render_ranges.h"

namespace brisklet::ffmpeg {
namespace {

namespace fs = std::filesystem;
using R = RemovalInterval;

// Intervals are clipped to 0 to clip length. Empty, reversed or outside ones are dropped, and the
// rest are sorted and merged when they overlap or touch. A clip length of 0 yields nothing.
TEST(Removals, NormaliseClipsSortsAndMerges) {
  struct Case {
    const char* name;
    int64_t clip;
    std::vector<R> in, want;
  };
  const std::vector<Case> cases = {
      {"overlap", 10000, {{1500, 3000}, {1000, 2000}}, {{1000, 3000}}},
      {"touching", 10000, {{1000, 2000}, {2000, 2500}}, {{1000, 2500}}},
      {"contained", 10000, {{1000, 5000}, {2000, 3000}}, {{1000, 5000}}},
      {"clipped to the clip", 10000, {{-500, 200}, {9000, 12000}}, {{0, 200}, {9000, 10000}}},
      {"reversed and outside dropped", 10000, {{3000, 3000}, {4000, 3500}, {11000, 12000}}, {}},
      {"no clip", 0, {{0, 100}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeRemovalIntervals(c.clip, c.in), c.want) << c.name;
}

// With 1000 to 2000 removed, a keyframe inside is dropped, later ones move back 1000 (2500 becomes
// 1500), earlier ones stay, a negative time becomes 0, and 15000 is held at 10000 and then shifted
// to 9000.
TEST(Removals, KeyframesMoveOntoShortenedTimeline) {
  const std::vector<R> removals = {{1000, 2000}};
  struct Case {
    int64_t at;
    std::optional<int64_t> want;
  };
  for (auto [at, want] :
       std::vector<Case>{{1500, std::nullopt}, {2000, 1000}, {2500, 1500}, {500, 500}, {-20, 0}, {15000, 9000}}) {
    auto out = remapFocusKeyframesForRemovals(10000, removals, {{at, 0.3, "ease"}});
    if (!want) {
      EXPECT_TRUE(out.empty()) << at;
    } else {
      ASSERT_EQ(out.size(), 1u) << at;
      EXPECT_EQ(out[0], (FocusKeyframe{*want, 0.3, "ease"})) << at;
    }
  }
  // Keyframes landing on the same time collapse; the later in sorted order wins.
  // (Times past the clip end are held at the end first.)
  auto out =
      remapFocusKeyframesForRemovals(10000, removals, {{15000, 0.1, "snap"}, {500, 0.3, "ease"}, {12000, 0.9, "snap"}});
  // Both late keyframes are held at 10000 and keep their input order, so the 12000 entry, listed
  // last, supplies 0.9 at 9000.
  EXPECT_EQ(out, (std::vector<FocusKeyframe>{{500, 0.3, "ease"}, {9000, 0.9, "snap"}}));
  // Without usable removals the keyframes come back as they were.
  const std::vector<FocusKeyframe> kf = {{3000, 0.5, "snap"}, {1000, 0.2, "snap"}};
  // The reversed removal normalises to nothing, so the keyframes are returned unsorted.
  EXPECT_EQ(remapFocusKeyframesForRemovals(10000, {{5000, 4000}}, kf), kf);
  EXPECT_TRUE(remapFocusKeyframesForRemovals(10000, removals, {}).empty());
}

// Removals are offsets from the range start a. For a = 5000 and b = 8000, the 3000 ms span clips
// the removals to 0 to 500 and 2500 to 3000, leaving 5.5 to 7.5 s.
TEST(Removals, KeepSegments) {
  struct Case {
    const char* name;
    int64_t a, b;
    std::vector<R> removals;
    std::vector<KeepSegment> want;
  };
  const std::vector<Case> cases = {
      {"middle removed", 10000, 20000, {{2000, 3000}}, {{10, 12}, {13, 20}}},
      {"merged and unsorted", 0, 10000, {{6000, 7000}, {1000, 2000}, {2000, 2500}}, {{0, 1}, {2.5, 6}, {7, 10}}},
      {"head and tail", 5000, 8000, {{-1000, 500}, {2500, 9000}}, {{5.5, 7.5}}},
      {"all ignored", 0, 10000, {{3000, 3000}, {12000, 13000}, {5000, 4000}}, {}},
      {"whole range covered", 0, 10000, {{0, 10000}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(computeKeepSegments(c.a, c.b, c.removals), c.want) << c.name;
}

TEST(Removals, ExtractInvocationAndConcatGraph) {
  const std::vector<std::string> enc = {"-c:v",     "libx264", "-preset", "veryfast", "-crf",      "23",
                                        "-pix_fmt", "yuv420p", "-c:a",    "aac",      "-movflags", "+faststart"};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), enc.begin(), enc.end());
    head.push_back("/out.mp4");
    return head;
  };
  EXPECT_EQ(BuildRemovalExtractInvocation("/src.mp4", "/out.mp4", {{0, 4}}).Args(),
            with({"-hide_banner", "-loglevel", "error", "-y", "-i", "/src.mp4", "-t", "4.000000"}));
  EXPECT_EQ(BuildRemovalExtractInvocation("/src.mp4", "/out.mp4", {{12.5, 20}}).Args(),
            with({"-hide_banner", "-loglevel", "error", "-y", "-ss", "12.500000", "-i", "/src.mp4", "-t", "7.500000"}));
  const std::string graph =
      "[0:v]trim=0.000000:2.000000,setpts=PTS-STARTPTS[v0];[0:a]atrim=0.000000:2.000000,asetpts=PTS-STARTPTS[a0];"
      "[0:v]trim=3.000000:5.000000,setpts=PTS-STARTPTS[v1];[0:a]atrim=3.000000:5.000000,asetpts=PTS-STARTPTS[a1];"
      "[v0][a0][v1][a1]concat=n=2:v=1:a=1[vout][aout]";
  // Video and audio are trimmed separately per segment, and their timestamps are reset so concat
  // can join them.
  EXPECT_EQ(buildRemovalConcatFilter({{0, 2}, {3, 5}}), graph);
  EXPECT_EQ(BuildRemovalExtractInvocation("/src.mp4", "/out.mp4", {{0, 2}, {3, 5}}).Args(),
            with({"-hide_banner", "-loglevel", "error", "-y", "-i", "/src.mp4", "-filter_complex", graph, "-map",
                  "[vout]", "-map", "[aout]"}));
  EXPECT_TRUE(BuildRemovalExtractInvocation("/src.mp4", "/out.mp4", {}).Empty());
}

TEST(RangeInputs, DropsUnusableAndClamps) {
  // The process id in the folder name keeps concurrent runs apart.
  const fs::path dir = fs::temp_directory_path() / ("range-inputs-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path wm = dir / "wm.png", song = dir / "song.mp3";
  std::ofstream(wm) << "x";
  std::ofstream(song) << "x";

  CutOutputOptions o;
  o.WatermarkPath = "  " + wm.string() + " ";
  o.WatermarkPosition = "center";
  o.BgAudioPath = dir.string();  // a folder is not a file
  o.BgAudioVolume = 1.7;
  o.BgAudioOffsetMs = 250;
  o.AudioTracks = {{song.string(), 0.5, 0, 0, 0}, {(dir / "gone.mp3").string(), 0.5, 0, 0, 0}, {" ", 1, 0, 0, 0}};
  o.EffectStart = "fade";
  o.MirrorHorizontal = true;
  // The watermark path is trimmed and the unknown position falls back to top_right. The folder is
  // rejected as background audio, volume 1.7 is clamped to 1, and the missing and blank tracks are
  // dropped.
  RangeInputs in = ValidateRangeInputs(o);
  EXPECT_EQ(in.WatermarkPath, wm.string());
  EXPECT_EQ(in.WatermarkPosition, "top_right");
  EXPECT_EQ(in.BgAudioPath, "");
  EXPECT_EQ(in.BgAudioVolume, 1.0);
  EXPECT_EQ(in.BgAudioOffsetMs, 250);
  ASSERT_EQ(in.AudioTracks.size(), 1u);
  EXPECT_EQ(in.AudioTracks[0].Path, song.string());
  EXPECT_EQ(in.EffectStart, "fade");
  EXPECT_TRUE(in.MirrorHorizontal);

  o.WatermarkPath = (dir / "missing.png").string();
  o.WatermarkPosition = "bottom_left";
  o.BgAudioPath = " " + song.string();
  o.BgAudioVolume = -2;
  in = ValidateRangeInputs(o);
  EXPECT_EQ(in.WatermarkPath, "");
  EXPECT_EQ(in.WatermarkPosition, "bottom_left");
  EXPECT_EQ(in.BgAudioPath, song.string());
  EXPECT_EQ(in.BgAudioVolume, 0.0);
  fs::remove_all(dir);
}

TEST(PlanRange, FlagsAndChains) {
  TimeRange range;
  range.BurnSubtitles = true;
  RangeInputs in;
  in.EffectStart = "fade";
  in.EffectEnd = "none";

  // Subtitles requested but nothing to burn: effects stay in pass 1.
  RangePlan p = PlanRange(range, in, 10000, 65200, {});
  EXPECT_FALSE(p.BurnsSubtitles);
  EXPECT_FALSE(p.DeferPostToPass2);
  EXPECT_TRUE(p.HasPostEffects);
  EXPECT_EQ(p.DurSec, 10);
  EXPECT_DOUBLE_EQ(p.StartSec, 65.2);
  EXPECT_EQ(p.VideoPost, "fade=t=in:st=0:d=2.000000");
  EXPECT_EQ(p.Pass1AudioPost, "afade=t=in:st=0:d=2.000000");
  EXPECT_EQ(p.MainAudioChain, "asetpts=PTS-STARTPTS,afade=t=in:st=0:d=2.000000");
  // Without keyframes the crop is centred.
  EXPECT_EQ(p.CropX, "(in_w-1080)/2");

  // Cues to burn defer the effects to the subtitle pass.
  range.Cues = {SubtitleCue{0, 1000, "hi", 0, 0}};
  // A single keyframe at 0.25 fixes the crop at a quarter of the spare width.
  p = PlanRange(range, in, 10000, 0, {{0, 0.25, "snap"}});
  EXPECT_TRUE(p.BurnsSubtitles);
  EXPECT_TRUE(p.DeferPostToPass2);
  EXPECT_EQ(p.Pass1AudioPost, "");
  EXPECT_EQ(p.AudioPost, "afade=t=in:st=0:d=2.000000");
  EXPECT_EQ(p.MainAudioChain, "asetpts=PTS-STARTPTS");
  EXPECT_EQ(p.CropX, "0.250000*(in_w-1080)");

  // A transcriber alone also counts as subtitles to burn.
  range.Cues.clear();
  range.TranscribeFn = [](const ContextPtr&, const fs::path&, int64_t) -> Result<TranscribedSubtitles> {
    return TranscribedSubtitles{};
  };
  EXPECT_TRUE(PlanRange(range, in, 10000, 0, {}).BurnsSubtitles);

  // Audio choice: tracks or video overlays mix; the older background only on its own.
  in = RangeInputs{};
  in.EffectStart = "zoom_in";
  in.BgAudioPath = "/bg.mp3";
  // A negative duration gives 0 s. zoom_in sets ZoomIn but is not a post effect, and the
  // background path on its own selects the legacy mix.
  p = PlanRange(TimeRange{}, in, -5, 0, {});
  EXPECT_TRUE(p.ZoomIn);
  EXPECT_FALSE(p.HasPostEffects);
  EXPECT_EQ(p.DurSec, 0);
  EXPECT_TRUE(p.UseLegacyBgAudio);
  EXPECT_FALSE(p.UseTrackMix);
  // Adding a video overlay switches to the track mix.
  in.VideoOverlays = {VideoOverlay{}};
  p = PlanRange(TimeRange{}, in, 1000, 0, {});
  EXPECT_FALSE(p.UseLegacyBgAudio);
  EXPECT_TRUE(p.UseTrackMix);
  EXPECT_TRUE(p.HasVideoOverlays);
}

}  // namespace
}  // namespace brisklet::ffmpeg
