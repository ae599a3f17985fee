/*
 * Tests the pure builders of ffmpeg filter text for the 1080x1920 vertical frame: the crop x
 * expression made from focus keyframes, the main scale-and-crop chain and the watermark overlay,
 * the joining of filter parts, start and end effects by clip length, and how cut options merge a
 * history record over the config. Each case compares the exact text, so a change in number format
 * (six decimals) or comma escaping breaks them. Keyframes give times in milliseconds and x as a
 * share of the room left for cropping, in_w-1080.
 */
#include <gtest/gtest.h>

#include "infrastructure/ffmpeg/render/render_effects.h"
#include "infrastructure/ffmpeg/render/render_framing.h"

namespace brisklet::ffmpeg {
namespace {

struct CropCase {
  const char* name;
  std::vector<FocusKeyframe> keyframes;
  std::string want;
};

TEST(CropXExpression, MatchesDocumentedForms) {
  const std::string ease =
      "0.200000+(0.800000-0.200000)*((t-0.000000)/2.000000)*((t-0.000000)/2.000000)*(3-2*(t-0.000000)/2.000000)";
  // Turns each comma into "\," so the expected expressions can be written readably and still match
  // the escaped commas inside if() arguments.
  auto esc = [](std::string s) {
    std::string o;
    for (char c : s) o += c == ',' ? std::string("\\,") : std::string(1, c);
    return o;
  };
  // Keyframes are sorted by time, x is clamped to 0..1, and the first value holds before the first
  // keyframe. A keyframe's mode decides the move to the next one: snap holds and then jumps, ease
  // follows smoothstep s*s*(3-2s) with s=(t-t0)/(t1-t0). For 0.2 to 0.8 over 0-2 s, at t=1 s
  // s=0.5, giving 0.2+0.6*0.5=0.5. Two keyframes at the same time get a 1 ms window (1.000 to
  // 1.001 s) so the division is never by zero.
  const std::vector<CropCase> cases = {
      {"none centres", {}, "(in_w-1080)/2"},
      {"one keyframe", {{500, 0.25, "snap"}}, "0.250000*(in_w-1080)"},
      {"x clamped to 1", {{0, 1.4, "snap"}}, "1.000000*(in_w-1080)"},
      {"x clamped to 0", {{0, -0.3, "ease"}}, "0.000000*(in_w-1080)"},
      {"snap holds then jumps",
       {{0, 0.2, "snap"}, {2000, 0.8, "snap"}},
       "(if(lt(t\\,0.000000)\\,0.200000\\,if(lt(t\\,2.000000)\\,0.200000\\,0.800000)))*(in_w-1080)"},
      {"ease glides",
       {{0, 0.2, "ease"}, {2000, 0.8, "snap"}},
       esc("(if(lt(t,0.000000),0.200000,if(lt(t,2.000000)," + ease + ",0.800000)))*(in_w-1080)")},
      {"unsorted, three keyframes",
       {{5000, 0.5, "snap"}, {0, 0.2, "snap"}, {2000, 0.8, "snap"}},
       esc("(if(lt(t,0.000000),0.200000,if(lt(t,2.000000),0.200000,if(lt(t,5.000000),0.800000,0.500000))))*(in_w-"
           "1080)")},
      {"equal times get a 1 ms window",
       {{1000, 0.1, "ease"}, {1000, 0.9, "snap"}},
       esc("(if(lt(t,1.000000),0.100000,if(lt(t,1.001000),0.100000+(0.900000-0.100000)*((t-1.000000)/"
           "0.001000)*((t-1.000000)/"
           "0.001000)*(3-2*(t-1.000000)/0.001000),0.900000)))*(in_w-1080)")},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildCropXExpression(c.keyframes), c.want) << c.name;
}

TEST(MainChain, ScaleCropZoomMirrorAndWatermark) {
  EXPECT_EQ(MainVideoChain(false, "X", false),
            "scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920:X:0,setpts=PTS-STARTPTS");
  // With both flags set the chain gains a 1.1x rescale (1188 = 1080*1.1, 2112 = 1920*1.1) and a
  // second crop to 1080x1920, then hflip, all before the timestamps are reset.
  EXPECT_EQ(MainVideoChain(true, "X", true),
            "scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920:X:0,"
            "scale=1188:2112:force_original_aspect_ratio=increase,crop=1080:1920:X:0,hflip,setpts=PTS-STARTPTS");
  // The watermark is scaled to 432 px wide with its height kept in proportion (-1); eval=init
  // works out the overlay position once, and the result is labelled [v1].
  EXPECT_EQ(FilterComplexWithWatermark("top_left", false, "X", false),
            "[0:v]scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920:X:0,setpts=PTS-STARTPTS[vm];"
            "[1:v]scale=432:-1[wm];[vm][wm]overlay=16:16:format=yuv420:eval=init[v1]");
  // Margins are 16 px; "center" is not a corner of its own and lands at bottom right.
  const std::vector<std::pair<std::string, std::string>> corners = {{"top_left", "16:16"},
                                                                    {"top_right", "W-w-16:16"},
                                                                    {"bottom_left", "16:H-h-16"},
                                                                    {"bottom_right", "W-w-16:H-h-16"},
                                                                    {"center", "W-w-16:H-h-16"}};
  for (const auto& [pos, want] : corners) EXPECT_EQ(watermarkOverlayExpr(pos), want) << pos;
}

TEST(JoinVF, SkipsBlankPartsWithoutTrimmingOthers) {
  // Parts that are empty or only whitespace are dropped, but " b" keeps its leading space; all
  // parts blank gives an empty string.
  EXPECT_EQ(JoinVF({"a", "", "  ", " b", "c"}), "a, b,c");
  EXPECT_EQ(JoinVF({"", "\t"}), "");
}

struct EffectCase {
  double dur;
  const char* start;
  const char* end;
  std::string video;
  std::string audio;
};

// Fades last 2 s at each end of a 10 s clip, shrink to half a 1 s clip (out from 0.5 s for 0.5 s),
// and never go below 0.05 s, even for a 0 s clip. Flash brightens the first 0.35 s, or the last
// 0.05 s when used as an end effect; vignette_end covers the last 2 s (28 s of 30). Flash and
// vignette have no audio part, zoom_in adds nothing here, and names are case sensitive ("Fade"
// gives nothing).
TEST(PostCompositeFilters, EffectsByClipLength) {
  const std::vector<EffectCase> cases = {
      {10, "fade", "fade", "fade=t=in:st=0:d=2.000000,fade=t=out:st=8.000000:d=2.000000",
       "afade=t=in:st=0:d=2.000000,afade=t=out:st=8.000000:d=2.000000"},
      {30, "flash", "vignette_end",
       "eq=brightness=0.18:enable='between(t,0,0.350000)',vignette=PI/2.1:enable='gte(t,28.000000)'", ""},
      {1, "flash", "fade", "eq=brightness=0.18:enable='between(t,0,0.350000)',fade=t=out:st=0.500000:d=0.500000",
       "afade=t=out:st=0.500000:d=0.500000"},
      {0.06, "fade", "flash", "fade=t=in:st=0:d=0.050000,eq=brightness=0.18:enable='between(t,0.010000,0.060000)'",
       "afade=t=in:st=0:d=0.050000"},
      {0, "none", "fade", "fade=t=out:st=0.050000:d=0.050000", "afade=t=out:st=0.050000:d=0.050000"},
      {10, "zoom_in", "none", "", ""},
      {10, "Fade", "FADE", "", ""},
  };
  for (const auto& c : cases) {
    CutOutputOptions o;
    o.EffectStart = c.start;
    o.EffectEnd = c.end;
    EXPECT_EQ(PostCompositeVideoFilter(c.dur, o), c.video) << c.dur << " " << c.start << "/" << c.end;
    EXPECT_EQ(PostCompositeAudioFilter(c.dur, o), c.audio) << c.dur << " " << c.start << "/" << c.end;
  }
}

TEST(EffectiveCutOptions, RecordThenConfigWithCheckedNames) {
  config::Config cfg;
  cfg.WatermarkImagePath = " /cfg/wm.png ";
  cfg.WatermarkPosition = "";

  // Without a record the config is used, trimmed; an empty position becomes top_right, effects are
  // "none", volume 0.5, and there are no audio tracks.
  CutOutputOptions none = EffectiveCutOptions(nullptr, cfg);
  EXPECT_EQ(none.WatermarkPath, "/cfg/wm.png");
  EXPECT_EQ(none.WatermarkPosition, "top_right");
  EXPECT_EQ(none.EffectStart, "none");
  EXPECT_EQ(none.EffectEnd, "none");
  EXPECT_EQ(none.BgAudioVolume, 0.5);
  EXPECT_TRUE(none.AudioTracks.empty());

  entity::TranscriptionHistoryRecord rec;
  rec.WatermarkImagePath = " /rec/wm.png";
  rec.WatermarkPosition = "bottom_left ";
  rec.CutEffectStart = " zoom_in ";
  rec.CutEffectEnd = "vignette_end";
  rec.BackgroundAudioPath = " /music.mp3 ";
  rec.BackgroundAudioVolume = 3;
  // Record values are trimmed and override the config; volume 3 is clamped to 1.0, and the
  // background file becomes the single audio track at that volume.
  CutOutputOptions o = EffectiveCutOptions(&rec, cfg);
  EXPECT_EQ(o.WatermarkPath, "/rec/wm.png");
  EXPECT_EQ(o.WatermarkPosition, "bottom_left");
  EXPECT_EQ(o.EffectStart, "zoom_in");
  EXPECT_EQ(o.EffectEnd, "vignette_end");
  EXPECT_EQ(o.BgAudioPath, "/music.mp3");
  EXPECT_EQ(o.BgAudioVolume, 1.0);
  EXPECT_EQ(o.AudioTracks, (std::vector<AudioTrack>{{"/music.mp3", 1.0, 0, 0, 0}}));

  // Names from the other list, or in another case, are not accepted.
  rec.CutEffectStart = "vignette_end";
  rec.CutEffectEnd = "zoom_in";
  rec.BackgroundAudioVolume = 0;
  rec.WatermarkImagePath = "";
  // A volume of 0 falls back to 0.5, and an empty record watermark falls back to the config's.
  o = EffectiveCutOptions(&rec, cfg);
  EXPECT_EQ(o.EffectStart, "none");
  EXPECT_EQ(o.EffectEnd, "none");
  EXPECT_EQ(o.BgAudioVolume, 0.5);
  EXPECT_EQ(o.WatermarkPath, "/cfg/wm.png");
  rec.CutEffectStart = "Fade";
  EXPECT_EQ(EffectiveCutOptions(&rec, cfg).EffectStart, "none");

  struct Case {
    std::string name, start, end;
  };
  // Start effects accept fade, flash and zoom_in, end effects accept fade, flash and vignette_end;
  // anything else, empty included, becomes "none". The flash name padded with extra bytes in front
  // and a space behind still matches once trimmed.
  for (const Case& c : std::vector<Case>{{"fade", "fade", "fade"},
                                         {"\xC2\xA0"
                                          "flash ",
                                          "flash", "flash"},
                                         {"zoom_in", "zoom_in", "none"},
                                         {"vignette_end", "none", "vignette_end"},
                                         {"none", "none", "none"},
                                         {"", "none", "none"},
                                         {"mirror", "none", "none"}}) {
    rec.CutEffectStart = rec.CutEffectEnd = c.name;
    o = EffectiveCutOptions(&rec, cfg);
    EXPECT_EQ(o.EffectStart, c.start) << c.name;
    EXPECT_EQ(o.EffectEnd, c.end) << c.name;
  }
}

}  // namespace
}  // namespace brisklet::ffmpeg
