/*
 * Builds the ffmpeg invocations for one range: pass 1 renders the source span with framing,
 * watermark, overlays and audio mix, and the later passes re-encode the pass-1 clip with
 * subtitles, with deferred effects only, or plainly as the burn fallback. buildPass1Inputs fixes
 * the input numbering: source 0, then watermark, audio tracks, still images and overlay videos.
 * The two pass-1 graph builders read inputs by those numbers, so any change to the input order
 * must be matched in their index arithmetic. BuildPass2Invocation can fail while writing its
 * filter script, and its Cleanup must run after the burn.
 */
#include "infrastructure/ffmpeg/splitter/render_passes.h"

#include <fmt/format.h>

#include "infrastructure/ffmpeg/render/render_audio.h"
#include "infrastructure/ffmpeg/render/render_framing.h"
#include "infrastructure/ffmpeg/render/render_overlays.h"

namespace brisklet::ffmpeg {

namespace {

// Overlay files as the tool reads them. On Windows the tool wants forward slashes; elsewhere a
// backslash is an ordinary file-name character and must stay.
std::string OverlayFilePath(const std::string& path) {
#ifdef _WIN32
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
#else
  return path;
#endif
}

// An audio file repeated endlessly, so a short track can play under a long clip.
InputSpec LoopedAudio(const std::string& path) {
  InputSpec in = FileInput(path);
  in.StreamLoop = true;
  return in;
}

int TrackCount(const RangePlan& plan) { return static_cast<int>(plan.AudioTracks.size()); }

}  // namespace

std::vector<InputSpec> buildPass1Inputs(std::string_view inputPath, const RangePlan& plan) {
  std::vector<InputSpec> in;
  // Input 0 is the source seeked to the range start; every [0:v] and [0:a] label in the graphs
  // reads this input.
  in.push_back(FileInput(std::string(inputPath), plan.StartSec));
  if (plan.HasWatermark) in.push_back(FileInput(plan.WatermarkPath));
  if (plan.UseTrackMix) {
    // Track mix wins over legacy background audio when both flags are set, so at most one audio
    // scheme adds inputs.
    for (const AudioTrack& t : plan.AudioTracks) in.push_back(LoopedAudio(t.Path));
  } else if (plan.UseLegacyBgAudio) {
    in.push_back(LoopedAudio(plan.BgAudioPath));
  }
  if (plan.HasImageOverlays) {
    for (const ImageOverlay& o : plan.ImageOverlays) {
      InputSpec still = FileInput(OverlayFilePath(o.FilePath));
      // Each still is looped and cut to the clip length, so DurSec 12 gives 12 seconds of the
      // image.
      still.Loop = true;
      still.InputDur = plan.DurSec;
      in.push_back(std::move(still));
    }
  }
  if (plan.HasVideoOverlays) {
    for (const VideoOverlay& o : plan.VideoOverlays) {
      // Milliseconds become seconds: SourceOffsetMs 1500 seeks 1.5 s into the overlay file, and
      // DurationMs 4000 reads 4.0 s of it.
      InputSpec clip = FileInput(OverlayFilePath(o.FilePath), static_cast<double>(o.SourceOffsetMs) / 1000.0);
      clip.InputDur = static_cast<double>(o.DurationMs) / 1000.0;
      in.push_back(std::move(clip));
    }
  }
  return in;
}

void buildPass1WithWatermark(Invocation& inv, const RangePlan& plan) {
  // The watermark graph ends in [v1]; `picture` tracks whichever label the next chain must read.
  std::string graph = FilterComplexWithWatermark(plan.WatermarkPosition, PictureChain(plan));
  std::string picture = "[v1]";
  // Effects join pass 1 only when they are not deferred to a later pass.
  if (!plan.DeferPostToPass2 && !plan.VideoPost.empty()) {
    graph += fmt::format(";[v1]{}[vopost]", plan.VideoPost);
    picture = "[vopost]";
  }
  GraphAndLabel g{std::move(graph), picture};
  if (plan.UseTrackMix) {
    // Images are numbered after the source, the watermark and the tracks: with two tracks the
    // first image is input 4 (2 + 2).
    g = appendImageOverlayChain(g.Graph, g.Label, plan.ImageOverlays, 2 + TrackCount(plan), plan.DurSec, plan.Frame);
    g = appendVideoOverlayChain(g.Graph, g.Label, plan);
    g.Graph += ";" + buildPass1AudioMixChain(2, plan);
    inv.Maps = {g.Label, "[aout]"};
  } else if (plan.UseLegacyBgAudio) {
    // A single background input sits at 2, so images start at 3.
    g = appendImageOverlayChain(g.Graph, g.Label, plan.ImageOverlays, 3, plan.DurSec, plan.Frame);
    g.Graph += ";" + BuildAudioMixChain("[0:a]", "[2:a]", plan.Pass1AudioPost, plan.BgAudioVolume, plan.DurSec,
                                        static_cast<double>(plan.BgAudioOffsetMs) / 1000.0);
    inv.Maps = {g.Label, "[aout]"};
  } else {
    g = appendImageOverlayChain(g.Graph, g.Label, plan.ImageOverlays, 2, plan.DurSec, plan.Frame);
    // The "?" makes the map optional, so a source without sound still encodes; its audio filter
    // runs as a simple filter because the sound bypasses the graph.
    inv.Maps = {g.Label, "0:a:0?"};
    inv.AudioFilter = plan.MainAudioChain;
  }
  inv.FilterComplex = std::move(g.Graph);
}

void buildPass1WithoutWatermark(Invocation& inv, const RangePlan& plan) {
  std::string main = PictureChain(plan);
  if (!plan.DeferPostToPass2 && !plan.VideoPost.empty()) main = JoinVF({main, plan.VideoPost});
  if (plan.UseTrackMix) {
    // Without a watermark every index drops by one, so tracks start at input 1.
    GraphAndLabel g{fmt::format("[0:v]{}[_vout]", main), "[_vout]"};
    g = appendImageOverlayChain(g.Graph, g.Label, plan.ImageOverlays, 1 + TrackCount(plan), plan.DurSec, plan.Frame);
    g = appendVideoOverlayChain(g.Graph, g.Label, plan);
    g.Graph += ";" + buildPass1AudioMixChain(1, plan);
    inv.FilterComplex = std::move(g.Graph);
    inv.Maps = {g.Label, "[aout]"};
  } else if (plan.UseLegacyBgAudio) {
    GraphAndLabel g{fmt::format("[0:v]{}[_vout];{}", main,
                                BuildAudioMixChain("[0:a]", "[1:a]", plan.Pass1AudioPost, plan.BgAudioVolume,
                                                   plan.DurSec, static_cast<double>(plan.BgAudioOffsetMs) / 1000.0)),
                    "[_vout]"};
    // The background audio is input 1 here, so images start at 2.
    g = appendImageOverlayChain(g.Graph, g.Label, plan.ImageOverlays, 2, plan.DurSec, plan.Frame);
    inv.FilterComplex = std::move(g.Graph);
    inv.Maps = {g.Label, "[aout]"};
  } else if (plan.HasImageOverlays) {
    GraphAndLabel g{fmt::format("[0:v]{}[_vout]", main), "[_vout]"};
    g = appendImageOverlayChain(g.Graph, g.Label, plan.ImageOverlays, 1, plan.DurSec, plan.Frame);
    inv.FilterComplex = std::move(g.Graph);
    inv.Maps = {g.Label, "0:a:0?"};
    inv.AudioFilter = plan.MainAudioChain;
  } else {
    // With no extra inputs, simple video and audio filters suffice and no maps are set.
    inv.VideoFilter = std::move(main);
    inv.AudioFilter = plan.MainAudioChain;
  }
}

Invocation BuildPass1Invocation(std::string_view inputPath, const RangePlan& plan, std::string_view output) {
  Invocation inv;
  inv.GlobalArgs = {"-hide_banner", "-loglevel", "error", "-y"};
  inv.Inputs = buildPass1Inputs(inputPath, plan);
  // Caps the output at the planned clip length.
  inv.Duration = plan.DurSec;
  inv.Profile = DefaultEncodeProfile();
  inv.Output = std::string(output);
  if (plan.HasWatermark) {
    buildPass1WithWatermark(inv, plan);
  } else {
    buildPass1WithoutWatermark(inv, plan);
  }
  return inv;
}

Result<Pass2Build> BuildPass2Invocation(std::string_view input, std::string_view output, std::string_view videoFilter,
                                        std::string_view audioFilter) {
  // A failure to materialize the filter returns before any invocation is built.
  Result<FilterArgsResult> filter = materializeFilterArgs(videoFilter);
  if (!filter) return std::unexpected(filter.error());
  Pass2Build b;
  b.Inv.GlobalArgs = {"-hide_banner", "-loglevel", "verbose", "-y"};
  b.Inv.Inputs = {FileInput(std::string(input))};
  b.Inv.FilterArgs = std::move(filter->Args);
  b.Inv.AudioFilter = std::string(audioFilter);
  b.Inv.Profile = DefaultEncodeProfile();
  // Without audio effects the sound is copied rather than re-encoded.
  if (audioFilter.empty()) b.Inv.Profile.AudioCodec = "copy";
  b.Inv.Output = std::string(output);
  // The caller runs Cleanup to remove the script file once the burn has finished.
  b.Cleanup = std::move(filter->Cleanup);
  return b;
}

Invocation BuildBurnFallbackInvocation(std::string_view input, std::string_view output) {
  Invocation inv;
  inv.GlobalArgs = {"-hide_banner", "-loglevel", "warning", "-y"};
  inv.Inputs = {FileInput(std::string(input))};
  inv.Profile = DefaultEncodeProfile();
  // The fallback applies no filters: the picture is re-encoded and the sound is copied.
  inv.Profile.AudioCodec = "copy";
  inv.Output = std::string(output);
  return inv;
}

Invocation BuildPostOnlyInvocation(std::string_view input, std::string_view output, std::string_view videoFilter,
                                   std::string_view audioFilter) {
  Invocation inv;
  inv.GlobalArgs = {"-hide_banner", "-loglevel", "error", "-y"};
  inv.Inputs = {FileInput(std::string(input))};
  // The filter is passed inline with no script file, so this pass needs no cleanup.
  inv.VideoFilter = std::string(videoFilter);
  inv.AudioFilter = std::string(audioFilter);
  inv.Profile = DefaultEncodeProfile();
  if (audioFilter.empty()) inv.Profile.AudioCodec = "copy";
  inv.Output = std::string(output);
  return inv;
}

}  // namespace brisklet::ffmpeg
