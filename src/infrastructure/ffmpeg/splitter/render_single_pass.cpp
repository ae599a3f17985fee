#include "infrastructure/ffmpeg/splitter/render_single_pass.h"

#include <fmt/format.h>

#include "infrastructure/ffmpeg/media/even_loudness.h"
#include "infrastructure/ffmpeg/media/loudness.h"
#include "infrastructure/ffmpeg/media/thumbnail.h"
#include "infrastructure/ffmpeg/render/render_audio.h"
#include "infrastructure/ffmpeg/render/render_framing.h"
#include "infrastructure/ffmpeg/splitter/render_passes.h"

namespace brisklet::ffmpeg {

namespace {

constexpr std::string_view kKeptVideo = "[_kv]";
constexpr std::string_view kKeptAudio = "[_ka]";

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

// Input 0 opened at the first kept span and read to the end of the last; the spans are trimmed
// and joined at the head of the graph, and everything that read input 0 reads the join instead.
void readFromKeptSpans(Invocation& inv, const std::vector<KeepSegment>& keep) {
  const double origin = keep.front().startSec;
  inv.Inputs.front().SeekSec = origin;
  inv.Inputs.front().InputDur = keep.back().endSec - origin;
  std::string graph = inv.FilterComplex;
  std::vector<std::string> maps = inv.Maps;
  if (graph.empty()) {
    graph = "[0:v]" + inv.VideoFilter + "[_vmain]";
    inv.VideoFilter.clear();
    maps = {"[_vmain]", "0:a:0?"};
  }
  replaceAll(graph, "[0:v]", kKeptVideo);
  replaceAll(graph, "[0:a]", kKeptAudio);
  for (std::string& m : maps) {
    if (m != "0:a:0?") continue;
    // A stream that leaves a graph cannot take a simple audio filter as well: move it inside.
    if (!inv.AudioFilter.empty()) {
      graph += ";" + std::string(kKeptAudio) + inv.AudioFilter + "[_amain]";
      m = "[_amain]";
      inv.AudioFilter.clear();
    } else {
      m = std::string(kKeptAudio);
    }
  }
  inv.FilterComplex = keptSpansConcatGraph(keep, origin, "_k", kKeptVideo, kKeptAudio) + ";" + graph;
  inv.Maps = std::move(maps);
}

// Draws `tail` over the finished picture of the run.
void drawOnComposedPicture(Invocation& inv, const std::string& tail) {
  if (tail.empty()) return;
  if (inv.FilterComplex.empty()) {
    inv.VideoFilter = JoinVF({inv.VideoFilter, tail});
    return;
  }
  inv.FilterComplex += ";" + inv.Maps.front() + tail + "[_vfinal]";
  inv.Maps.front() = "[_vfinal]";
}

// Splits the finished picture: one copy is the clip, the other gives the thumbnail frame to a
// still-image output of the same run.
void addThumbnailOutput(Invocation& inv, std::string_view path) {
  if (path.empty()) return;
  if (inv.FilterComplex.empty()) {
    inv.FilterComplex = "[0:v]" + (inv.VideoFilter.empty() ? std::string("null") : inv.VideoFilter) + "[_vmain]";
    inv.VideoFilter.clear();
    inv.Maps = {"[_vmain]", "0:a:0?"};
  }
  inv.FilterComplex +=
      ";" + inv.Maps.front() + "split=2[_vclip][_vshot];[_vshot]" + ClipThumbnailFrameFilter() + "[_vthumb]";
  inv.Maps.front() = "[_vclip]";
  inv.StillOutput = {"-map", "[_vthumb]",       "-frames:v",       "1", "-update", "1",
                     "-q:v", kThumbnailQuality, ToolFilePath(path)};
}

// The standard conversion, then `extra`, on the sound the run writes: in the graph when the sound
// leaves one, else as the run's audio filter.
void finishAudio(Invocation& inv, std::string_view extra) {
  const std::string chain = JoinVF({std::string(kStandardAudioFormat), std::string(extra)});
  for (size_t i = 1; i < inv.Maps.size(); ++i) {
    std::string& m = inv.Maps[i];
    if (m.empty() || m.front() != '[') continue;
    inv.FilterComplex += ";" + m + chain + "[_afinal]";
    m = "[_afinal]";
    return;
  }
  inv.AudioFilter = JoinVF({inv.AudioFilter, chain});
}

// The plan as a single run uses it: deferred effects move into the run.
RangePlan singlePassPlan(const RangePlan& plan) {
  RangePlan p = plan;
  if (p.DeferPostToPass2) {
    p.Pass1AudioPost = p.AudioPost;
    p.MainAudioChain = JoinVF({"asetpts=PTS-STARTPTS", p.AudioPost});
  }
  return p;
}

// Moves a filter too long for the command line into a script file.
Result<PreparedRun> prepare(Invocation inv) {
  Result<FilterArgsResult> filter = inv.FilterComplex.empty() ? materializeFilterArgs(inv.VideoFilter)
                                                              : materializeFilterComplexArgs(inv.FilterComplex);
  if (!filter) return std::unexpected(filter.error());
  inv.FilterArgs = std::move(filter->Args);  // the same filter inline, or its script file
  return PreparedRun{std::move(inv), std::move(filter->Cleanup)};
}

Invocation clipInvocation(std::string_view source, const RangePlan& plan, const std::vector<KeepSegment>& keep,
                          std::string_view output) {
  Invocation inv = BuildPass1Invocation(source, plan, output);
  if (keep.size() > 1) readFromKeptSpans(inv, keep);
  return inv;
}

}  // namespace

Result<PreparedRun> BuildSinglePassInvocation(std::string_view source, const RangePlan& plan,
                                              const std::vector<KeepSegment>& keep, std::string_view captions,
                                              std::string_view output, std::string_view thumbnail,
                                              std::string_view audioFinish) {
  // Effects land on the composed picture, under the captions, as a separate caption pass
  // would draw them; the audio effects follow the mix.
  const RangePlan p = singlePassPlan(plan);
  std::string tail(captions);
  if (p.DeferPostToPass2) tail = JoinVF({p.VideoPost, tail});
  Invocation inv = clipInvocation(source, p, keep, output);
  drawOnComposedPicture(inv, tail);
  finishAudio(inv, audioFinish);
  addThumbnailOutput(inv, thumbnail);
  return prepare(std::move(inv));
}

Result<PreparedRun> BuildClipPassInvocation(std::string_view source, const RangePlan& plan,
                                            const std::vector<KeepSegment>& keep, std::string_view output,
                                            std::string_view audioFinish) {
  Invocation inv = clipInvocation(source, plan, keep, output);
  finishAudio(inv, audioFinish);
  return prepare(std::move(inv));
}

Result<PreparedRun> BuildMixLoudnessInvocation(std::string_view source, const RangePlan& plan,
                                               const std::vector<KeepSegment>& keep, bool singlePass) {
  const RangePlan p = singlePassPlan(plan);
  const RangePlan& use = singlePass ? p : plan;
  Invocation inv;
  inv.GlobalArgs = {"-hide_banner", "-nostats", "-y"};
  inv.Inputs = buildPass1Inputs(source, use);
  inv.Duration = use.DurSec;
  std::string main = "[0:a]";
  std::string graph;
  if (keep.size() > 1) {
    // The kept spans joined as the clip's run joins them, sound only.
    const double origin = keep.front().startSec;
    inv.Inputs.front().SeekSec = origin;
    inv.Inputs.front().InputDur = keep.back().endSec - origin;
    std::string labels;
    for (size_t i = 0; i < keep.size(); ++i) {
      const std::string label = fmt::format("[_ma{}]", i);
      graph += fmt::format("[0:a]atrim={}:{},asetpts=PTS-STARTPTS{};", Sec6(keep[i].startSec - origin),
                           Sec6(keep[i].endSec - origin), label);
      labels += label;
    }
    graph += fmt::format("{}concat=n={}:v=0:a=1[_mk];", labels, keep.size());
    main = "[_mk]";
  }
  const int firstTrack = use.HasWatermark ? 2 : 1;
  std::string mix;
  if (use.UseTrackMix) {
    mix = buildPass1AudioMixChain(firstTrack, use);
  } else if (use.UseLegacyBgAudio) {
    mix = BuildAudioMixChain("[0:a]", fmt::format("[{}:a]", firstTrack), use.Pass1AudioPost, use.BgAudioVolume,
                             use.DurSec, static_cast<double>(use.BgAudioOffsetMs) / 1000.0);
  } else {
    mix = "[0:a]" + (use.MainAudioChain.empty() ? std::string("anull") : use.MainAudioChain) + "[aout]";
  }
  // The mixes read the source's sound as [0:a]; with removals they read the join instead.
  if (main != "[0:a]") {
    for (size_t at = mix.find("[0:a]"); at != std::string::npos; at = mix.find("[0:a]", at + main.size())) {
      mix.replace(at, 5, main);
    }
  }
  inv.FilterComplex = graph + mix + fmt::format(";[aout]{},{}[_ameter]", kStandardAudioFormat, kLoudnessSummaryFilter);
  inv.Maps = {"[_ameter]"};
  inv.OutputArgs = {"-f", "null", "-"};  // no file: the meter's summary is all the run gives
  return prepare(std::move(inv));
}

}  // namespace brisklet::ffmpeg
