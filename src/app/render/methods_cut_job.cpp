// StartCutJob and CancelCutJob: render jobs started and cancelled by the interface.
#include "app/render/cut_jobs.h"
#include "app/render/methods.h"
#include "app/render/render_journal.h"
#include "base/log.h"
#include "domain/entity/media_range.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/ffmpeg/media/media_tools.h"
#include "infrastructure/ffmpeg/media/probe.h"
#include "infrastructure/ffmpeg/render/render_layouts.h"
#include "net/bind.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

// Times inside one cut: bounded before the render plans anything on them.
Status checkCutTimes(const std::string& at, const CutRangeInput& r) {
  using entity::CheckClipMillis;
  // Every time inside the range is checked in turn; the first out-of-bound value returns its error
  // naming the exact field path, such as ranges[2].removalIntervals[0].endMs.
  for (size_t k = 0; k < r.RemovalIntervals.size(); ++k) {
    const auto& x = r.RemovalIntervals[k];
    if (auto st = CheckClipMillis(fmt::format("{}.removalIntervals[{}].startMs", at, k), x.StartMs); !st) return st;
    if (auto st = CheckClipMillis(fmt::format("{}.removalIntervals[{}].endMs", at, k), x.EndMs); !st) return st;
  }
  for (size_t k = 0; k < r.FocusKeyframes.size(); ++k) {
    if (auto st = CheckClipMillis(fmt::format("{}.focusKeyframes[{}].atMs", at, k), r.FocusKeyframes[k].AtMs); !st)
      return st;
  }
  for (size_t k = 0; k < r.Layouts.size(); ++k) {
    const auto& l = r.Layouts[k];
    // Missing layout positions default to 0.5 before the entry is checked.
    const ffmpeg::LayoutEntry e{l.AtMs, l.Layout, l.X.value_or(0.5), l.X2.value_or(0.5)};
    // A reversed range gives a length of 0 rather than a negative one; for 1000 to 4000 the entry
    // is checked against 3000 ms.
    const int64_t rangeMs = r.EndMs > r.StartMs ? r.EndMs - r.StartMs : 0;
    if (auto st = ffmpeg::CheckLayoutEntry(fmt::format("{}.layouts[{}]", at, k), e, rangeMs); !st) return st;
  }
  for (size_t k = 0; k < r.SubtitleCues.size(); ++k) {
    const auto& c = r.SubtitleCues[k];
    if (auto st = CheckClipMillis(fmt::format("{}.subtitleCues[{}].startMs", at, k), c.StartMs); !st) return st;
    if (auto st = CheckClipMillis(fmt::format("{}.subtitleCues[{}].endMs", at, k), c.EndMs); !st) return st;
  }
  for (size_t k = 0; k < r.ImageOverlays.size(); ++k) {
    const auto& o = r.ImageOverlays[k];
    if (auto st = CheckClipMillis(fmt::format("{}.imageOverlays[{}].startMs", at, k), o.StartMs); !st) return st;
    if (auto st = CheckClipMillis(fmt::format("{}.imageOverlays[{}].durationMs", at, k), o.DurationMs); !st) return st;
  }
  for (size_t k = 0; k < r.VideoOverlays.size(); ++k) {
    const auto& o = r.VideoOverlays[k];
    // The four overlay times are walked as name and value pairs so each error names its own field.
    for (auto [name, v] : {std::pair{"timelineStartMs", o.TimelineStartMs}, std::pair{"durationMs", o.DurationMs},
                           std::pair{"sourceOffsetMs", o.SourceOffsetMs}, std::pair{"effectDurMs", o.EffectDurMs}}) {
      if (auto st = CheckClipMillis(fmt::format("{}.videoOverlays[{}].{}", at, k, name), v); !st) return st;
    }
  }
  return {};
}

// The job's ranges against the source's real length, before the job starts: a range whose end
// runs past the source is trimmed to it; a range or a time out of any sane bound is refused with
// the field named. Reversed or empty ranges are left for the job, which skips them.
Status fitCutJobToSource(App& app, StartCutJobInput& in) {
  const std::string source = text::Trimmed(in.SourceFilePath);
  if (source.empty() || in.Platforms.empty() || in.Ranges.empty()) return {};  // the job's own checks answer
  for (size_t k = 0; k < in.AudioTracks.size(); ++k) {
    const auto& t = in.AudioTracks[k];
    for (auto [name, v] : {std::pair{"fileOffsetMs", t.FileOffsetMs}, std::pair{"timelineStartMs", t.TimelineStartMs},
                           std::pair{"durationMs", t.DurationMs}}) {
      if (auto st = entity::CheckClipMillis(fmt::format("audioTracks[{}].{}", k, name), v); !st) return st;
    }
  }
  if (auto st = entity::CheckClipMillis("bgAudioOffsetMs", static_cast<double>(in.BgAudioOffsetMs)); !st) return st;
  bool usable = false;
  for (size_t k = 0; k < in.Ranges.size(); ++k) {
    const CutRangeInput& r = in.Ranges[k];
    const std::string at = fmt::format("ranges[{}]", k);
    // Every range is checked before any is trimmed, so a bad field later in the list refuses the
    // whole job and leaves the parsed input unchanged.
    if (auto st = entity::CheckMillis(at + ".startMs", r.StartMs); !st) return st;
    if (auto st = entity::CheckMillis(at + ".endMs", r.EndMs); !st) return st;
    if (auto st = checkCutTimes(at, r); !st) return st;
    // usable records whether any range has a positive length; only then is the source probed for
    // its length.
    usable = usable || r.EndMs > r.StartMs;
  }
  if (!usable) return {};
  // The source's length is probed only once, after every check has passed.
  auto length =
      ffmpeg::MediaLengthMs(app.BackgroundContext(), source, ffmpeg::FFprobeProgram(app.services().appConfigPath));
  if (!length) return std::unexpected(length.error());
  for (size_t k = 0; k < in.Ranges.size(); ++k) {
    CutRangeInput& r = in.Ranges[k];
    if (r.EndMs <= r.StartMs) continue;
    auto fitted = entity::FitRangeToMedia(fmt::format("ranges[{}]", k), r.StartMs, r.EndMs, *length);
    if (!fitted) return std::unexpected(fitted.error());
    // Only the end is taken from the fitted range; the start keeps the request's value.
    r.EndMs = fitted->endMs;
  }
  return {};
}

}  // namespace

void RegisterCutJobMethods(App& app, bridge::MethodTable& table) {
  // The handlers capture a raw pointer to the App, so the App must outlive any call through the
  // method table.
  App* a = &app;
  bridge::Bind(table, "StartCutJob", [a](const bridge::json& request) -> Result<std::string> {
    auto in = ParseStartCutJobInput(request);
    if (!in) return FailWrap("start cut job", in.error());
    // Fitting runs after parsing and before the job starts, and may shorten range ends in the
    // parsed input that StartCutJob receives.
    if (auto st = fitCutJobToSource(*a, *in); !st) return FailWrap("start cut job", st.error());
    return StartCutJob(*a, *in);
  });
  bridge::Bind(table, "CancelCutJob", [a](const std::string& id) { return CancelCutJob(*a, id); });
}

void AddRenderHooks(App& app) {
  App* self = &app;
  // Jobs an earlier run did not live to finish: their clips were never recorded.
  app.onStartup.push_back([self] {
    const Services& s = self->services();
    // Without a workspace or its journal folder, start-up recovery does nothing.
    if (!s.ws) return;
    auto dir = s.ws->Subdir(kRenderJournalFolder);
    if (!dir) return;
    // indexed answers whether the transcription's cut index already holds a record of the job, one
    // whose id starts with the job id and a dash. A missing index store, an empty history id or a
    // failed load counts as not recorded, so the job's leftovers are removed.
    auto indexed = [&s](const std::string& historyID, const std::string& jobID) {
      if (!s.cutHistory || historyID.empty()) return false;
      auto records = s.cutHistory->Load(historyID);
      if (!records) return false;
      for (const auto& r : *records) {
        if (r.ID.starts_with(jobID + "-")) return true;
      }
      return false;
    };
    // n counts every note removed, whether or not its job's files were cleaned; only a positive
    // count is logged.
    if (int n = RecoverUnfinishedRenders(*dir, indexed); n > 0)
      log::Printf("start-up: settled {} unfinished renders", n);
  });
}

}  // namespace brisklet::app
