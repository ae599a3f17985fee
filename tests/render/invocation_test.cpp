/*
 * Tests how ffmpeg command lines are built. Invocation::Args turns inputs, filters, maps, an
 * encode profile and outputs into an argv in a fixed order; ToolFilePath keeps file names from
 * being read as options or protocols; EncoderSelector swaps in hardware encoding; parseEncoderList
 * reads "-encoders" output; and materializeFilterArgs moves long filters into a script file. The
 * pass builders turn a RangePlan into the pass 1, pass 2, burn fallback and post-only runs.
 * Expectations are whole argv vectors, so any reordering fails them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "infrastructure/ffmpeg/invocation/render_encoders.h"
#include "infrastructure/ffmpeg/render/render_framing.h"
#include "infrastructure/ffmpeg/splitter/render_passes.h"

namespace brisklet::ffmpeg {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The argv tail that the default profile yields; the pass tests put it right before the output
// path.
const Args kDefaultEncode = {"-c:v",     "libx264", "-preset", "veryfast", "-crf",      "23",
                             "-pix_fmt", "yuv420p", "-c:a",    "aac",      "-movflags", "+faststart"};

Args Concat(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Per input, in order: -ss, -stream_loop -1, -loop 1, -t for the input length, -f, then -i. After
// the inputs come the output -t, the filter graph, the maps, -af, the codec arguments, OutputArgs
// and the output path. Profile fields left empty (preset, crf, movflags) produce no arguments, and
// the Extra arguments come right after the video codec.
TEST(Invocation, ArgumentOrder) {
  Invocation inv;
  inv.GlobalArgs = {"-g"};
  InputSpec everything = FileInput("/in.mp4", 1.5);
  everything.StreamLoop = true;
  everything.Loop = true;
  everything.InputDur = 2;
  InputSpec lavfi;
  lavfi.Path = "sine=f=440";
  lavfi.Format = "lavfi";
  inv.Inputs = {everything, lavfi};
  inv.Duration = 3;
  inv.FilterComplex = "FC";
  inv.VideoFilter = "VF";  // ignored: the graph wins
  inv.Maps = {"[v]", "0:a:0?"};
  inv.AudioFilter = "AF";
  inv.Profile = EncodeProfile{"libx264", "aac", "", "", "yuv420p", "", {"-x", "y"}};
  inv.OutputArgs = {"-shortest"};
  inv.Output = "/out.mp4";
  EXPECT_EQ(inv.Args(), (Args{"-g",      "-ss",  "1.500000",   "-stream_loop", "-1",       "-loop",
                              "1",       "-t",   "2.000000",   "-i",           "/in.mp4",  "-f",
                              "lavfi",   "-i",   "sine=f=440", "-t",           "3.000000", "-filter_complex",
                              "FC",      "-map", "[v]",        "-map",         "0:a:0?",   "-af",
                              "AF",      "-c:v", "libx264",    "-x",           "y",        "-pix_fmt",
                              "yuv420p", "-c:a", "aac",        "-shortest",    "/out.mp4"}));
  inv.FilterArgs = {"-filter_script:v", "/tmp/f.txt"};
  // Index 17 is the filter slot, right after the output "-t 3.000000": FilterArgs win over
  // FilterComplex there, and with both empty VideoFilter appears as -vf.
  EXPECT_EQ(inv.Args()[17], "-filter_script:v");
  inv.FilterArgs.clear();
  inv.FilterComplex.clear();
  EXPECT_EQ(inv.Args()[17], "-vf");
  EXPECT_EQ(encodeArgs(DefaultEncodeProfile()), kDefaultEncode);

  // A still output comes after the filters and before the clip; the output length moves behind
  // it so that it limits the clip, not the still.
  inv.FilterComplex = "FC";
  inv.StillOutput = {"-map", "[s]", "/shot.jpg"};
  const Args a = inv.Args();
  // The still output's map and path follow -filter_complex, and the output -t moves behind them so
  // it applies to the clip; the clip's own map comes next.
  EXPECT_EQ(Args(a.begin() + 15, a.begin() + 24),
            (Args{"-filter_complex", "FC", "-map", "[s]", "/shot.jpg", "-t", "3.000000", "-map", "[v]"}));
  EXPECT_EQ(a.back(), "/out.mp4");
}

TEST(Invocation, FilePathsNeverReadAsOptionsOrProtocols) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"-clip.mp4", "./-clip.mp4"},
                                                                  {"a:b.mp4", "./a:b.mp4"},
                                                                  {"dir/a:b.mp4", "dir/a:b.mp4"},
                                                                  {"/abs/-x.mp4", "/abs/-x.mp4"},
                                                                  {"my clip's \"q\".mp4", "my clip's \"q\".mp4"},
                                                                  {"back\\slash.mp4", "back\\slash.mp4"},
                                                                  {"", ""}};
  // A bare name that starts with "-" or holds ":" gets "./" in front; names with a folder part or
  // an absolute path, quotes and backslashes pass unchanged, and an empty name stays empty.
  for (const auto& [in, want] : cases) EXPECT_EQ(ToolFilePath(in), want) << in;
  Invocation inv;
  inv.Inputs = {FileInput("-in.mp4")};
  inv.Output = "-out.mp4";
  // Input and output paths both go through the same guard.
  EXPECT_EQ(inv.Args(), (Args{"-i", "./-in.mp4", "./-out.mp4"}));
}

TEST(EncoderSelector, HardwareOnlyOnDarwinWhenOffered) {
  // On Linux the default profile is returned unchanged even with hardware on and h264_videotoolbox
  // offered.
  EncoderSelector sel{"linux", true, {"libx264", "h264_videotoolbox"}};
  EXPECT_EQ(sel.PickProfile(DefaultEncodeProfile()), DefaultEncodeProfile());
  EXPECT_EQ(sel.SelectedVideoCodec(), "libx264");
  sel.Platform = "darwin";
  EXPECT_EQ(encodeArgs(sel.PickProfile(DefaultEncodeProfile())),
            (Args{"-c:v", "h264_videotoolbox", "-b:v", "6M", "-maxrate", "9M", "-bufsize", "12M", "-pix_fmt", "yuv420p",
                  "-c:a", "aac", "-movflags", "+faststart"}));
  EncodeProfile bare{"libx264", "copy", "fast", "23", "", "", {"-old"}};
  // The swap clears preset and crf, replaces Extra (so "-old" is dropped) with the bitrate
  // arguments, fills in yuv420p and +faststart when they are empty, and keeps the audio codec.
  EXPECT_EQ(sel.PickProfile(bare), (EncodeProfile{"h264_videotoolbox",
                                                  "copy",
                                                  "",
                                                  "",
                                                  "yuv420p",
                                                  "+faststart",
                                                  {"-b:v", "6M", "-maxrate", "9M", "-bufsize", "12M"}}));
  EncodeProfile other = DefaultEncodeProfile();
  other.VideoCodec = "libx265";
  // Only a libx264 profile is swapped; libx265 is returned as it was.
  EXPECT_EQ(sel.PickProfile(other), other);
  sel.Available = {"libx264"};
  // SelectedVideoCodec stays libx264 when h264_videotoolbox is not offered or hardware is off.
  EXPECT_EQ(sel.SelectedVideoCodec(), "libx264");
  sel.Available = {"h264_videotoolbox"};
  sel.HWAccelEnabled = false;
  EXPECT_EQ(sel.SelectedVideoCodec(), "libx264");
}

TEST(EncoderList, ParsesNamesAfterMarker) {
  const std::string text =
      "Encoders:\n"
      " V..... = Video\n"
      " V..... before_marker    ignored\n"
      " ------\n"
      " V....D libx264              libx264 H.264 / AVC (codec h264)\n"
      " A....D aac                  AAC (Advanced Audio Coding)\n"
      " V..... =                    odd\n"
      " V..... (x)                  odd\n"
      " lonely\n"
      "\n"
      " V....D h264_videotoolbox\tVideoToolbox\r\n";
  // Only lines after " ------" count, and the name is the second field; "=" and "(x)" lines, a
  // lone word and a blank line are skipped, and tab separators and a CRLF ending are accepted.
  EXPECT_EQ(parseEncoderList(text), (std::set<std::string>{"libx264", "aac", "h264_videotoolbox"}));
  EXPECT_TRUE(parseEncoderList("no marker\n V..... libx264 x\n").empty());
}

TEST(FilterArgs, LongFiltersGoThroughAScriptThatIsRemoved) {
  // An empty filter gives no arguments, and Cleanup can still be called on it.
  auto none = materializeFilterArgs("");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Args.empty());
  none->Cleanup();

  const std::string atLimit(kMaxInlineFilterBytes, 'a');
  // Exactly kMaxInlineFilterBytes still goes inline as -vf; one byte more goes to a file.
  auto inl = materializeFilterArgs(atLimit);
  ASSERT_TRUE(inl);
  EXPECT_EQ(inl->Args, (Args{"-vf", atLimit}));

  const std::string over(kMaxInlineFilterBytes + 1, 'b');
  auto script = materializeFilterArgs(over);
  ASSERT_TRUE(script) << script.error().Text();
  ASSERT_EQ(script->Args.size(), 2u);
  EXPECT_EQ(script->Args[0], "-filter_script:v");
  const fs::path file = script->Args[1];
  // The script is a temp file named "brisklet-vf-*.txt" holding the filter text exactly, passed
  // with -filter_script:v, and Cleanup deletes it.
  EXPECT_TRUE(file.filename().string().starts_with("brisklet-vf-"));
  EXPECT_EQ(file.extension(), ".txt");
  std::ifstream f(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), over);
  script->Cleanup();
  EXPECT_FALSE(fs::exists(file));
}

TEST(FilterArgs, UnwritableTempFolderFailsWithContext) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", "/nonexistent-brisklet-dir", 1);
  auto r = materializeFilterArgs(std::string(kMaxInlineFilterBytes + 1, 'c'));
  // The old TMPDIR is put back before any assertion, so a failing ASSERT cannot leave the missing
  // folder set for later tests.
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Text().starts_with("create filter script: ")) << r.error().Text();
}

// A 30 s range from 65.2 s with a centred crop, where the audio chain only resets timestamps.
RangePlan PlainPlan() {
  RangePlan p;
  p.DurSec = 30;
  p.StartSec = 65.2;
  p.CropX = BuildCropXExpression({});
  p.MainAudioChain = "asetpts=PTS-STARTPTS";
  return p;
}

// The main chain for that centred crop, with neither of the extra flags set.
const std::string kMain =
    "scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920:(in_w-1080)/2:0,setpts=PTS-STARTPTS";

TEST(Pass1, PlainRunArguments) {
  RangePlan plan = PlainPlan();
  // -ss goes before -i, so the seek applies to the input, and -t 30.000000 limits the output.
  EXPECT_EQ(BuildPass1Invocation("/src.mp4", plan, "/o.mp4").Args(),
            Concat(Args{"-hide_banner", "-loglevel", "error", "-y", "-ss", "65.200000", "-i", "/src.mp4", "-t",
                        "30.000000", "-vf", kMain, "-af", "asetpts=PTS-STARTPTS"},
                   Concat(kDefaultEncode, {"/o.mp4"})));
  // An input produced by the removal step is read from its start.
  plan.StartSec = 0;
  const Args args = BuildPass1Invocation("/cut.mp4", plan, "/o.mp4").Args();
  // A start of 0 leaves out -ss altogether.
  EXPECT_EQ(std::count(args.begin(), args.end(), "-ss"), 0);
  // Effects in pass 1 follow the main chain; the audio effects follow asetpts.
  plan.VideoPost = "fade=t=in:st=0:d=2.000000";
  plan.MainAudioChain = "asetpts=PTS-STARTPTS,afade=t=in:st=0:d=2.000000";
  Invocation inv = BuildPass1Invocation("/cut.mp4", plan, "/o.mp4");
  // VideoPost is joined to the main chain with a comma; audio effects are not added by the builder
  // and must already be in MainAudioChain.
  EXPECT_EQ(inv.VideoFilter, kMain + ",fade=t=in:st=0:d=2.000000");
  EXPECT_EQ(inv.AudioFilter, plan.MainAudioChain);
  // Deferred effects are left to the subtitle pass.
  plan.DeferPostToPass2 = true;
  plan.MainAudioChain = "asetpts=PTS-STARTPTS";
  // With DeferPostToPass2 set, VideoPost is left out of pass 1.
  EXPECT_EQ(BuildPass1Invocation("/cut.mp4", plan, "/o.mp4").VideoFilter, kMain);
}

TEST(Pass1, WatermarkLegacyBackgroundAndImages) {
  RangePlan plan = PlainPlan();
  plan.HasWatermark = true;
  plan.WatermarkPath = "/wm.png";
  plan.WatermarkPosition = "top_left";
  plan.UseLegacyBgAudio = true;
  plan.BgAudioPath = "/bg.mp3";
  plan.BgAudioVolume = 0.4;
  plan.BgAudioOffsetMs = 1500;
  plan.VideoPost = "VP";
  plan.Pass1AudioPost = "AP";
  plan.HasImageOverlays = true;
  plan.ImageOverlays = {{"/p.png", 0, 0, 0.5, 0.1, 0, 2000, "", "", 0, 1}};
  // Inputs are numbered in this order: source 0, watermark 1, looped background 2, image 3, the
  // image looped for the clip's 30 s.
  Invocation inv = BuildPass1Invocation("/src.mp4", plan, "/o.mp4");
  EXPECT_EQ(inv.Args(), Concat(Args{"-hide_banner",
                                    "-loglevel",
                                    "error",
                                    "-y",
                                    "-ss",
                                    "65.200000",
                                    "-i",
                                    "/src.mp4",
                                    "-i",
                                    "/wm.png",
                                    "-stream_loop",
                                    "-1",
                                    "-i",
                                    "/bg.mp3",
                                    "-loop",
                                    "1",
                                    "-t",
                                    "30.000000",
                                    "-i",
                                    "/p.png",
                                    "-t",
                                    "30.000000",
                                    "-filter_complex",
                                    inv.FilterComplex,
                                    "-map",
                                    "[img0_out]",
                                    "-map",
                                    "[aout]"},
                               Concat(kDefaultEncode, {"/o.mp4"})));
  // VideoPost is applied to the watermarked [v1]. The image is sized 540x192 (0.5*1080, 0.1*1920)
  // and shown from 0 to 2 s. The background is trimmed from its 1.5 s offset for the clip's 30 s
  // (1.5 to 31.5) and set to volume 0.4; amix with normalize=0 keeps both levels, and
  // Pass1AudioPost follows the mix.
  EXPECT_EQ(inv.FilterComplex,
            FilterComplexWithWatermark("top_left", false, plan.CropX, false) +
                ";[v1]VP[vopost];[3:v]scale=540:192,format=rgba[img0_s];"
                "[vopost][img0_s]overlay=x='0':y='0':enable='between(t,0.000000,2.000000)'[img0_out];"
                "[0:a]asetpts=PTS-STARTPTS[_a0];[2:a]atrim=1.500000:31.500000,asetpts=PTS-STARTPTS,volume=0.4000[_a1];"
                "[_a0][_a1]amix=inputs=2:normalize=0,AP[aout]");

  // Watermark alone: the picture label is the watermark's, audio from input 0 with its chain.
  RangePlan wmOnly = PlainPlan();
  wmOnly.HasWatermark = true;
  wmOnly.WatermarkPath = "/wm.png";
  Invocation w = BuildPass1Invocation("/src.mp4", wmOnly, "/o.mp4");
  // The "?" on 0:a:0 lets ffmpeg go on when the source has no audio.
  EXPECT_EQ(w.Maps, (Args{"[v1]", "0:a:0?"}));
  EXPECT_EQ(w.AudioFilter, "asetpts=PTS-STARTPTS");
}

TEST(Pass1, TrackMixWithOverlaysWithoutWatermark) {
  RangePlan plan = PlainPlan();
  plan.StartSec = 0;
  plan.DurSec = 10;
  plan.UseTrackMix = true;
  // Track fields are path, volume 0.3, source offset 2000 ms and delay 4000 ms; the track plays
  // from 4 s to the end of the 10 s clip.
  plan.AudioTracks = {{"/m.mp3", 0.3, 2000, 4000, 0}};
  plan.HasImageOverlays = true;
  // Position 0.5,0.25 gives x=540 and y=480; the image shows from 1000 ms for 2000 ms, that is 1 s
  // to 3 s.
  plan.ImageOverlays = {{"/p.png", 0.5, 0.25, 0.5, 0.1, 1000, 2000, "", "", 5, 1}};
  plan.HasVideoOverlays = true;  // drawn above the image whatever the z-indexes
  VideoOverlay v;
  v.FilePath = "/v.mp4";
  v.SourceOffsetMs = 500;
  v.DurationMs = 3000;
  v.Width = v.Height = 0.5;
  v.Opacity = 1;
  plan.VideoOverlays = {v};
  Invocation inv = BuildPass1Invocation("/src.mp4", plan, "/o.mp4");
  // With no watermark the image is input 2 and the video overlay input 3, whose -ss 0.5 and -t 3
  // come from SourceOffsetMs and DurationMs.
  EXPECT_EQ(inv.Args(), Concat(Args{"-hide_banner",
                                    "-loglevel",
                                    "error",
                                    "-y",
                                    "-i",
                                    "/src.mp4",
                                    "-stream_loop",
                                    "-1",
                                    "-i",
                                    "/m.mp3",
                                    "-loop",
                                    "1",
                                    "-t",
                                    "10.000000",
                                    "-i",
                                    "/p.png",
                                    "-ss",
                                    "0.500000",
                                    "-t",
                                    "3.000000",
                                    "-i",
                                    "/v.mp4",
                                    "-t",
                                    "10.000000",
                                    "-filter_complex",
                                    inv.FilterComplex,
                                    "-map",
                                    "[vov0_out]",
                                    "-map",
                                    "[aout]"},
                               Concat(kDefaultEncode, {"/o.mp4"})));
  // The overlay video is sized 540x960, half the frame, and made yuva420p for its alpha before
  // being drawn over the image. The track's trim ends at 2+(10-4)=8 s, so the 6 s left after the 4
  // s delay are filled, and adelay with all=1 delays every channel.
  EXPECT_EQ(inv.FilterComplex,
            "[0:v]" + kMain +
                "[_vout];[2:v]scale=540:192,format=rgba[img0_s];"
                "[_vout][img0_s]overlay=x='540':y='480':enable='between(t,1.000000,3.000000)'[img0_out];"
                "[3:v]scale=540:960:force_original_aspect_ratio=increase,crop=540:960,setpts=PTS-STARTPTS+0.000000/TB,"
                "format=yuva420p[vov0_s];"
                "[img0_out][vov0_s]overlay=x='0':y='0':enable='between(t,0.000000,3.000000)'[vov0_out];"
                "[0:a]asetpts=PTS-STARTPTS[_a0];[1:a]atrim=2.000000:8.000000,asetpts=PTS-STARTPTS,adelay=4000:all=1,"
                "volume=0.3000[_a1];[_a0][_a1]amix=inputs=2:normalize=0[aout]");
}

TEST(Pass2, BurnFallbackAndPostOnlyArguments) {
  auto p2 = BuildPass2Invocation("/p1.mp4", "/final.mp4", "drawtext=x", "");
  ASSERT_TRUE(p2);
  // Pass 2 logs at verbose level and copies the audio when no audio filter is given.
  EXPECT_EQ(p2->Inv.Args(),
            (Args{"-hide_banner", "-loglevel", "verbose", "-y",      "-i",        "/p1.mp4",    "-vf",
                  "drawtext=x",   "-c:v",      "libx264", "-preset", "veryfast",  "-crf",       "23",
                  "-pix_fmt",     "yuv420p",   "-c:a",    "copy",    "-movflags", "+faststart", "/final.mp4"}));
  // Pass 2 hands back a Cleanup to call once the run is done.
  p2->Cleanup();
  auto withAudio = BuildPass2Invocation("/p1.mp4", "/final.mp4", "fade=x,drawtext=y", "afade=z");
  ASSERT_TRUE(withAudio);
  EXPECT_EQ(withAudio->Inv.AudioFilter, "afade=z");
  // With an audio filter the profile is the default one, so the audio is encoded as AAC rather
  // than copied.
  EXPECT_EQ(withAudio->Inv.Profile, DefaultEncodeProfile());

  // The burn fallback re-encodes the video with no filter, logs warnings, and copies the audio.
  EXPECT_EQ(
      BuildBurnFallbackInvocation("/p1.mp4", "/final.mp4").Args(),
      (Args{"-hide_banner", "-loglevel", "warning", "-y", "-i", "/p1.mp4", "-c:v", "libx264", "-preset", "veryfast",
            "-crf", "23", "-pix_fmt", "yuv420p", "-c:a", "copy", "-movflags", "+faststart", "/final.mp4"}));
  EXPECT_EQ(BuildPostOnlyInvocation("/p1.mp4", "/final.mp4", "fade=v", "afade=a").Args(),
            Concat(Args{"-hide_banner", "-loglevel", "error", "-y", "-i", "/p1.mp4", "-vf", "fade=v", "-af", "afade=a"},
                   Concat(kDefaultEncode, {"/final.mp4"})));
  // An empty audio filter makes the post-only run copy the audio instead of encoding it.
  EXPECT_EQ(BuildPostOnlyInvocation("/p1.mp4", "/final.mp4", "fade=v", "").Profile.AudioCodec, "copy");
}

}  // namespace
}  // namespace brisklet::ffmpeg
