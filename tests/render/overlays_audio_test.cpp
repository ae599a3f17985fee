/*
 * Exercises the overlay and audio builders of the ffmpeg render layer by comparing the
 * filter-graph text they return with exact expected strings. Overlay entries go through conversion
 * (trimming, clamping, dropping), file validation, item building against a clip length and an
 * input-number base, and then chain building, where each overlay's output label becomes the next
 * overlay's background. The audio tests mix a main stream with tracks and overlay sound into one
 * amix that ends at [aout]. A scoped log capture swaps the log sink so that dropped entries can be
 * checked by their message.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "infrastructure/ffmpeg/render/render_audio.h"
#include "infrastructure/ffmpeg/render/render_overlays.h"

namespace brisklet::ffmpeg {
namespace {

namespace fs = std::filesystem;

// A function-local static lets the plain function CaptureLine reach the buffer; every LogCapture
// shares it.
std::vector<std::string>& Logged() {
  static std::vector<std::string> lines;
  return lines;
}
// Stores a copy, since a string_view does not own the text it points at.
void CaptureLine(std::string_view line) { Logged().emplace_back(line); }

// Captures the plain log while alive.
struct LogCapture {
  log::Sink prev;
  // Installs the capturing sink, keeps the previous one, and clears old lines so only this test's
  // messages are searched.
  LogCapture() : prev(log::SetSinkForTesting(&CaptureLine)) { Logged().clear(); }
  // Restores the previous sink so later tests log as before.
  ~LogCapture() { log::SetSinkForTesting(prev); }
  // Matches a substring anywhere in any captured line, not a whole line.
  bool Has(const std::string& needle) const {
    for (const auto& l : Logged()) {
      if (l.find(needle) != std::string::npos) return true;
    }
    return false;
  }
};

// Fixed geometry in frame fractions: x 0.5, y 0.25, width 0.5, height 0.1. On the 1080x1920 frame
// the expected chains use, that gives x 540, y 480 and a 540x192 box.
ImageOverlayItem Image(int input, double start, double end, double opacity = 1, const char* in = "",
                       const char* out = "", int z = 0) {
  return ImageOverlayItem{input, 0.5, 0.25, 0.5, 0.1, start, end, in, out, z, opacity};
}

TEST(ImageOverlayChain, DocumentedChains) {
  // A plain image is only scaled to rgba and overlaid; the enable window limits drawing to its 1
  // to 3 s span.
  OverlayChains plain = BuildImageOverlayChain({Image(1, 1, 3)}, "[_vout]");
  EXPECT_EQ(plain.Chains,
            (std::vector<std::string>{
                "[1:v]scale=540:192,format=rgba[img0_s]",
                "[_vout][img0_s]overlay=x='540':y='480':enable='between(t,1.000000,3.000000)'[img0_out]"}));
  EXPECT_EQ(plain.Label, "[img0_out]");

  // Opacity below 1 adds a colorchannelmixer alpha stage, and a fade adds a separate [img0_f]
  // stage, which is then the input the overlay reads.
  OverlayChains faded = BuildImageOverlayChain({Image(1, 1, 3, 0.5, "fade")}, "[_vout]");
  EXPECT_EQ(faded.Chains,
            (std::vector<std::string>{
                "[1:v]scale=540:192,format=rgba,colorchannelmixer=aa=0.5000[img0_s]",
                "[img0_s]fade=t=in:st=1.000000:d=0.400000:alpha=1[img0_f]",
                "[_vout][img0_f]overlay=x='540':y='480':enable='between(t,1.000000,3.000000)'[img0_out]"}));

  // A 0.6 s image fades over 0.2 s; the exit fade starts at end - 0.2.
  OverlayChains shortOne = BuildImageOverlayChain({Image(1, 1, 1.6, 1, " Zoom_Out ", "scale_fade")}, "[p]");
  // Effect names are matched after trimming and case folding, so " Zoom_Out " in and "scale_fade"
  // out both come out as alpha fades. The default 0.4 s is capped at a third of the 0.6 s span,
  // which gives 0.2.
  EXPECT_EQ(shortOne.Chains[1],
            "[img0_s]fade=t=in:st=1.000000:d=0.200000:alpha=1,fade=t=out:st=1.400000:d=0.200000:alpha=1[img0_f]");
}

TEST(ImageOverlayChain, ZOrderAndInputNumbersSurviveSkips) {
  // Times are in ms; the first entry starts at 12000, past the 10 s clip passed below.
  std::vector<ImageOverlay> overlays = {
      {"/a.png", 0, 0, 0.1, 0.1, 12000, 1000, "", "", 0, 1},  // starts after a 10 s clip
      {"/b.png", 0, 0, 0.1, 0.1, 0, 1000, "", "", 5, 1},
      {"/c.png", 0, 0, 0.1, 0.1, 0, 1000, "", "", 1, 1},
  };
  // Input numbers come from the position in the full list counted from base 3. The skipped first
  // entry still takes input 3, so the kept ones get 4 and 5.
  auto items = BuildImageOverlayItemsForSplitter(overlays, 3, 10);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].InputIdx, 4);
  EXPECT_EQ(items[1].InputIdx, 5);
  OverlayChains oc = BuildImageOverlayChain(items, "[v1]");
  ASSERT_EQ(oc.Chains.size(), 4u);
  // Chains are drawn in ascending z, so c (z 1, input 5) comes before b (z 5, input 4). The img
  // labels follow the drawn order, not the input order.
  EXPECT_TRUE(oc.Chains[0].starts_with("[5:v]")) << oc.Chains[0];  // z 1 drawn first
  EXPECT_TRUE(oc.Chains[2].starts_with("[4:v]")) << oc.Chains[2];
  EXPECT_TRUE(oc.Chains[3].starts_with("[img0_out][img1_s]overlay")) << oc.Chains[3];

  // End is cut to the clip; nothing to draw leaves graph and label alone.
  EXPECT_EQ(BuildImageOverlayItemsForSplitter({{"/x.png", 0, 0, 1, 1, 9000, 5000, "", "", 0, 0}}, 1, 10)[0].EndSec, 10);
  // The only overlay starts past the clip, so no item is left and the graph and label come back
  // untouched.
  GraphAndLabel same = appendImageOverlayChain("G", "[L]", {overlays[0]}, 1, 10);
  EXPECT_EQ(same.Graph, "G");
  EXPECT_EQ(same.Label, "[L]");
}

// The frame is 1080 wide and 1920 high. With s 2 and a 0.4, at t = 2.2 the slide_right entry gives
// 1080 + (100 - 1080) * 0.5 = 590. An effect on the other axis (slide_top for x) or a non-slide
// effect leaves the position constant.
TEST(OverlayMotion, SlideExpressions) {
  struct Case {
    bool horizontal;
    int pos, size;
    const char *in, *out;
    double s, e, a;
    std::string want;
  };
  const std::vector<Case> cases = {
      {true, 100, 200, "slide_right", "", 2, 6, 0.4, "if(lt(t,2.400000),1080+(100-1080)*((t-2.000000)/0.400000),100)"},
      {true, 100, 200, "slide_left", "slide_right", 2, 6, 0.4,
       "if(lt(t,2.400000),-200+(100+200)*((t-2.000000)/0.400000),if(gt(t,5.600000),"
       "100+(1080+200-100)*((t-5.600000)/0.400000),100))"},
      {true, 100, 200, "", "slide_left", 2, 6, 0.4, "if(gt(t,5.600000),100-(100+200)*((t-5.600000)/0.400000),100)"},
      {true, 100, 200, "slide_top", "fade", 2, 6, 0.4, "100"},
      {false, 300, 50, "slide_top", "", 0, 3, 1, "if(lt(t,1.000000),-50+(300+50)*((t-0.000000)/1.000000),300)"},
      {false, 300, 50, "slide_bottom", "slide_bottom", 0, 3, 1,
       "if(lt(t,1.000000),1920-(1920-300)*((t-0.000000)/1.000000),if(gt(t,2.000000),"
       "300+(1920-300)*((t-2.000000)/1.000000),300))"},
      {false, 300, 50, "", "slide_top", 0, 3, 1, "if(gt(t,2.000000),300-(300+50)*((t-2.000000)/1.000000),300)"},
  };
  for (const auto& c : cases) {
    // Horizontal cases test the x builder and the others the y builder, with the same arguments.
    const std::string got = c.horizontal ? buildOverlayXExpr(c.pos, c.size, c.in, c.out, c.s, c.e, c.a)
                                         : buildOverlayYExpr(c.pos, c.size, c.in, c.out, c.s, c.e, c.a);
    EXPECT_EQ(got, c.want) << c.in << "/" << c.out;
  }
}

TEST(VideoOverlayChain, ChainAnimationLengthAndAudio) {
  VideoOverlay v;
  v.FilePath = "/v.mp4";
  v.TimelineStartMs = 1000;
  v.DurationMs = 3000;
  v.Width = 0.5;
  v.Height = 0.25;
  v.Opacity = 1;
  v.Volume = 0.7;
  v.HasAudio = true;
  // A single overlay with base 3 reads input 3. An effect length of 0 ms falls back to 0.4 s.
  auto items = BuildVideoOverlayItems({v}, 3, 10);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_DOUBLE_EQ(items[0].EffectDurSec, 0.4);
  OverlayChains oc = BuildVideoOverlayChain(items, "[_vout]");
  // The video is scaled to cover the 540x480 box and cropped to it. setpts moves its first frame
  // to 1 s, and enable ends at start plus duration, 1 + 3 = 4 s.
  EXPECT_EQ(oc.Chains, (std::vector<std::string>{
                           "[3:v]scale=540:480:force_original_aspect_ratio=increase,crop=540:480,"
                           "setpts=PTS-STARTPTS+1.000000/TB,format=yuva420p[vov0_s]",
                           "[_vout][vov0_s]overlay=x='0':y='0':enable='between(t,1.000000,4.000000)'[vov0_out]"}));
  // Sound is taken from the same input with volume 0.7, delayed to the overlay's 1000 ms start and
  // limited to its 3000 ms length.
  EXPECT_EQ(BuildVideoOverlayAudioFilters(items), (std::vector<AudioTrackFilter>{{"[3:a]", 0.7, 0, 1000, 3000}}));

  // Animation length: the configured length, at most a third of the span.
  v.TimelineStartMs = 0;
  v.DurationMs = 6000;
  v.EffectIn = "fade";
  v.Opacity = 0.25;
  // 0 gives the 0.4 s default; 3000 ms is capped at 6000 / 3 = 2 s.
  for (auto [effMs, want] : {std::pair{0, "0.400000"}, std::pair{3000, "2.000000"}}) {
    v.EffectDurMs = effMs;
    OverlayChains c = BuildVideoOverlayChain(BuildVideoOverlayItems({v}, 1, 10), "[p]");
    ASSERT_EQ(c.Chains.size(), 3u);
    EXPECT_NE(c.Chains[0].find("colorchannelmixer=aa=0.2500[vov0_s]"), std::string::npos) << c.Chains[0];
    EXPECT_EQ(c.Chains[1], std::string("[vov0_s]fade=t=in:st=0.000000:d=") + want + ":alpha=1[vov0_f]");
  }
}

TEST(OverlayConversion, ConvertsClampsAndDrops) {
  LogCapture logs;
  std::vector<VideoOverlayInput> in(4);
  // Fields here: start -50, source offset -10 and x -0.5 become 0; width 1.5 and volume 2 become
  // 1. The id, path and effect names are trimmed, and the effect names lowercased.
  in[0] = {" v1 ", " /a.mp4 ", -50, 2000, -10, -0.5, 0.2, 1.5, 0.5, 0, 3, 2, true, " Slide_Left ", "FADE", 0};
  // Zero width and height drop the entry and log its id.
  in[1] = {"zero", "/b.mp4", 0, 2000, 0, 0, 0, 0, 0.5, 1, 0, 1, false, "", "", 0};
  // A zero duration drops the entry.
  in[2] = {"nodur", "/c.mp4", 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, false, "", "", 0};
  // A blank path drops the entry.
  in[3] = {"nopath", "  ", 0, 1000, 0, 0, 0, 1, 1, 1, 0, 1, false, "", "", 0};
  auto out = convertVideoOverlays(in);
  ASSERT_EQ(out.size(), 1u);
  const VideoOverlay& v = out[0];
  EXPECT_EQ(v.ID, "v1");
  EXPECT_EQ(v.FilePath, "/a.mp4");
  EXPECT_EQ(v.TimelineStartMs, 0);
  EXPECT_EQ(v.SourceOffsetMs, 0);
  EXPECT_EQ(v.X, 0);
  EXPECT_EQ(v.Width, 1);
  EXPECT_EQ(v.Opacity, 1);  // 0 becomes fully opaque
  EXPECT_EQ(v.Volume, 1);
  EXPECT_EQ(v.EffectIn, "slide_left");
  EXPECT_EQ(v.EffectOut, "fade");
  EXPECT_TRUE(v.MuteMain);
  EXPECT_TRUE(logs.Has("[video overlay] dropping entry with zero W/H (id=zero)"));

  // Only the path is trimmed. The negative y, the z and the opacity of the image pass through
  // unchanged, while the zero-duration entry is dropped.
  std::vector<ImageOverlayInput> img = {{"i", " /p.png ", 2, -1, 0.5, 0.5, 100, 500, "fade", "", 4, 0.3},
                                        {"j", "/q.png", 0, 0, 1, 1, 0, 0, "", "", 0, 1}};
  auto imgs = convertImageOverlays(img);
  ASSERT_EQ(imgs.size(), 1u);
  EXPECT_EQ(imgs[0], (ImageOverlay{"/p.png", 2, -1, 0.5, 0.5, 100, 500, "fade", "", 4, 0.3}));
}

TEST(OverlayConversion, ReadsInterfaceJson) {
  // Fractional milliseconds are rounded to integers: 1500.4 becomes 1500.
  auto j = nlohmann::json::parse(R"([{"id":"a","filePath":"/v.mp4","timelineStartMs":1500.4,"durationMs":2000,
      "sourceOffsetMs":250,"x":0.1,"y":0.2,"width":0.3,"height":0.4,"opacity":0.9,"zIndex":2,"volume":0.6,
      "muteMain":true,"effectIn":"fade","effectOut":"slide_top","effectDurMs":300}])");
  auto in = j.get<std::vector<VideoOverlayInput>>();
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].TimelineStartMs, 1500);
  EXPECT_EQ(in[0].SourceOffsetMs, 250);
  EXPECT_EQ(in[0].ZIndex, 2);
  EXPECT_TRUE(in[0].MuteMain);
  EXPECT_EQ(in[0].EffectOut, "slide_top");
  EXPECT_EQ(in[0].EffectDurMs, 300);
  // The image form reads startMs, and absent keys are left at their defaults.
  auto img = nlohmann::json::parse(R"({"filePath":"/p.png","startMs":100,"durationMs":900,"opacity":0.5})")
                 .get<ImageOverlayInput>();
  EXPECT_EQ(img.FilePath, "/p.png");
  EXPECT_EQ(img.StartMs, 100);
  EXPECT_EQ(img.DurationMs, 900);
}

TEST(OverlayValidation, DropsMissingFilesAndFolders) {
  LogCapture logs;
  // The process id in the folder name keeps concurrent test runs apart.
  const fs::path dir = fs::temp_directory_path() / ("overlay-valid-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "ok.png";
  std::ofstream(file) << "x";
  // Only the first entry survives: the missing file, the folder, the zero duration and the blank
  // path are all dropped.
  std::vector<ImageOverlay> imgs = {{file.string(), 0, 0, 1, 1, 0, 1000, "", "", 0, 1},
                                    {(dir / "missing.png").string(), 0, 0, 1, 1, 0, 1000, "", "", 0, 1},
                                    {dir.string(), 0, 0, 1, 1, 0, 1000, "", "", 0, 1},
                                    {file.string(), 0, 0, 1, 1, 0, 0, "", "", 0, 1},
                                    {"  ", 0, 0, 1, 1, 0, 1000, "", "", 0, 1}};
  auto kept = FilterValidImageOverlays(imgs);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].FilePath, file.string());
  EXPECT_TRUE(logs.Has("[image overlay] skipping unavailable file: \"" + (dir / "missing.png").string() + "\""));

  VideoOverlay v;
  v.FilePath = (dir / "gone.mp4").string();
  v.DurationMs = 1000;
  // Video overlays are checked the same way; a missing file is dropped and logged.
  EXPECT_TRUE(FilterValidVideoOverlays({v}).empty());
  EXPECT_TRUE(logs.Has("[video overlay] skipping unavailable file: \"" + v.FilePath + "\""));
  fs::remove_all(dir);
}

TEST(AudioMix, DocumentedMixes) {
  // Fields: volume 0.3, file offset 2000, timeline start 4000, duration 0 (unbounded). The track
  // is trimmed to what fits after its delay: 10 - 4 = 6 s, so atrim runs from 2 to 8.
  const AudioTrack track{"/m.mp3", 0.3, 2000, 4000, 0};
  const std::string base =
      "[0:a]asetpts=PTS-STARTPTS[_a0];[1:a]atrim=2.000000:8.000000,asetpts=PTS-STARTPTS,adelay=4000:all=1,"
      "volume=0.3000[_a1];[_a0][_a1]amix=inputs=2:normalize=0";
  // Track inputs are numbered from the base 1 given here.
  EXPECT_EQ(BuildMultiAudioMixChain("[0:a]", BuildAudioTrackFilters({track}, 1), "", 10), base + "[aout]");

  AudioTrack bounded = track;
  // A 3000 ms duration bounds the trim to 2 to 5 s, shorter than the 6 s the clip would allow.
  bounded.DurationMs = 3000;
  EXPECT_NE(
      BuildMultiAudioMixChain("[0:a]", BuildAudioTrackFilters({bounded}, 1), "", 10).find("atrim=2.000000:5.000000"),
      std::string::npos);

  AudioTrack late = track;
  // A track starting at 12 s lies past the 10 s clip and is dropped, so no amix is built and only
  // the main stream is relabelled.
  late.TimelineStartMs = 12000;
  EXPECT_EQ(BuildMultiAudioMixChain("[0:a]", BuildAudioTrackFilters({late}, 1), "", 10),
            "[0:a]asetpts=PTS-STARTPTS[aout]");
  // The post filters are appended after asetpts when there is nothing to mix.
  EXPECT_EQ(BuildMultiAudioMixChain("[0:a]", BuildAudioTrackFilters({late}, 1), "afade=x", 10),
            "[0:a]asetpts=PTS-STARTPTS,afade=x[aout]");

  // A dropped track does not leave a gap in the labels.
  const std::string fades = "afade=t=in:st=0:d=2.000000,afade=t=out:st=8.000000:d=2.000000";
  // The late track still uses up input 1, so the kept track reads [2:a] but takes the next label,
  // _a1. The fades follow amix.
  EXPECT_EQ(BuildMultiAudioMixChain("[0:a]", BuildAudioTrackFilters({late, track}, 1), fades, 10),
            "[0:a]asetpts=PTS-STARTPTS[_a0];[2:a]atrim=2.000000:8.000000,asetpts=PTS-STARTPTS,adelay=4000:all=1,"
            "volume=0.3000[_a1];[_a0][_a1]amix=inputs=2:normalize=0," +
                fades + "[aout]");

  // A negative offset trims from 0 for the clip length. This form has no adelay.
  EXPECT_EQ(BuildAudioMixChain("[0:a]", "[2:a]", "", 0.25, 10, -1),
            "[0:a]asetpts=PTS-STARTPTS[_a0];[2:a]atrim=0.000000:10.000000,asetpts=PTS-STARTPTS,volume=0.2500[_a1];"
            "[_a0][_a1]amix=inputs=2:normalize=0[aout]");
  // Offset 1.5 with a 5 s clip gives atrim 1.5 to 6.5.
  EXPECT_EQ(BuildAudioMixChain("[0:a]", "[1:a]", "afade=x", 1, 5, 1.5),
            "[0:a]asetpts=PTS-STARTPTS[_a0];[1:a]atrim=1.500000:6.500000,asetpts=PTS-STARTPTS,volume=1.0000[_a1];"
            "[_a0][_a1]amix=inputs=2:normalize=0,afade=x[aout]");
}

// In pass 1 the watermark takes input 1, the track base is 2, and the images take 3 and 4 before
// the videos. The silent overlay adds no stream, and the loud one reads [6:a], delayed 1000 ms and
// trimmed to its 2 s.
TEST(AudioMix, Pass1MixAddsVideoOverlaySoundAfterImages) {
  RangePlan plan;
  plan.DurSec = 10;
  plan.HasWatermark = true;
  plan.UseTrackMix = true;
  plan.AudioTracks = {{"/m.mp3", 0.5, 0, 0, 0}};
  plan.HasImageOverlays = true;
  plan.ImageOverlays = {{"/p.png", 0, 0, 1, 1, 0, 1000, "", "", 0, 1}, {"/q.png", 0, 0, 1, 1, 0, 1000, "", "", 0, 1}};
  plan.HasVideoOverlays = true;
  VideoOverlay silent, loud;
  silent.DurationMs = loud.DurationMs = 2000;
  loud.TimelineStartMs = 1000;
  loud.Volume = 0.8;
  loud.HasAudio = true;
  plan.VideoOverlays = {silent, loud};
  // Inputs: 0 clip, 1 watermark, 2 track, 3-4 images, 5-6 videos.
  EXPECT_EQ(buildPass1AudioMixChain(2, plan),
            "[0:a]asetpts=PTS-STARTPTS[_a0];[2:a]atrim=0.000000:10.000000,asetpts=PTS-STARTPTS,adelay=0:all=1,"
            "volume=0.5000[_a1];[6:a]atrim=0.000000:2.000000,asetpts=PTS-STARTPTS,adelay=1000:all=1,"
            "volume=0.8000[_a2];[_a0][_a1][_a2]amix=inputs=3:normalize=0[aout]");
}

// Fields: volume, file offset, timeline start, duration. Volume 0 becomes 0.5 and 3 becomes 1.
// Offsets 1.5 and 2.5 round up to 2 and 3, duration -1 passes through, and the blank path is
// dropped.
TEST(AudioTracks, RequestConversionAndLegacyForm) {
  std::vector<AudioTrackInput> in = {
      {"a", " /x.mp3 ", 0, 1.5, 2.5, -1}, {"b", "/y.mp3", 3, 0, 0, 0}, {"c", " ", 1, 0, 0, 0}};
  EXPECT_EQ(convertAudioTracks(in), (std::vector<AudioTrack>{{"/x.mp3", 0.5, 2, 3, -1}, {"/y.mp3", 1, 0, 0, 0}}));

  CutOutputOptions opts;
  opts.AudioTracks = {{"/stored.mp3", 0.4, 0, 0, 0}};
  // An empty request leaves the stored tracks alone.
  applyAudioTracksToOptions(AudioRequest{{}, "  ", 0, 0}, opts);  // nothing in the request
  EXPECT_EQ(opts.AudioTracks.size(), 1u);
  // The background form sets the background fields and replaces the track list with one track.
  // Volume -1 becomes 0.5, and 1500 becomes that track's file offset.
  applyAudioTracksToOptions(AudioRequest{{}, " /bg.mp3 ", -1, 1500}, opts);
  EXPECT_EQ(opts.BgAudioPath, "/bg.mp3");
  EXPECT_EQ(opts.BgAudioVolume, 0.5);
  EXPECT_EQ(opts.AudioTracks, (std::vector<AudioTrack>{{"/bg.mp3", 0.5, 1500, 0, 0}}));
  // When the request lists tracks, they replace the list.
  applyAudioTracksToOptions(AudioRequest{{{"t", "/t.mp3", 0.2, 0, 0, 0}}, "/bg2.mp3", 1, 0}, opts);
  EXPECT_EQ(opts.AudioTracks, (std::vector<AudioTrack>{{"/t.mp3", 0.2, 0, 0, 0}}));
  EXPECT_EQ(opts.BgAudioPath, "/bg.mp3");  // tracks win; the background form is ignored

  // No path gives no track; volume 2 is clamped to 1.
  EXPECT_EQ(NormalizeLegacyAudioTracks({}, "", 0, 1).size(), 0u);
  EXPECT_EQ(NormalizeLegacyAudioTracks({}, "/b.mp3", 700, 2), (std::vector<AudioTrack>{{"/b.mp3", 1, 700, 0, 0}}));
  auto j = nlohmann::json::parse(
      R"({"id":"x","path":"/a.mp3","volume":0.3,"fileOffsetMs":10.6,"timelineStartMs":5,"durationMs":0})");
  auto t = j.get<AudioTrackInput>();
  // 10.6 ms rounds to 11.
  EXPECT_EQ(convertAudioTracks({t})[0], (AudioTrack{"/a.mp3", 0.3, 11, 5, 0}));
}

}  // namespace
}  // namespace brisklet::ffmpeg
