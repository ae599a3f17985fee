/*
 * Takes one video through the app's own services. CheckInput resolves and probes the source, and
 * Transcribe reuses or makes a transcription. CutRows takes the draft's rows or fresh suggestions
 * saved as a draft, BestRows picks which rows to render, and Render makes the missing clips
 * through render jobs. The steps share one VideoReport: Transcribe fills historyId, which CutRows'
 * caller and Render then rely on, and Render adds clips, failures and warnings. App methods are
 * called by name through the method table with JSON arguments, while the end of each render job is
 * learned from hub events through JobEnds.
 */
#include "app/batch/steps.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>

#include "app/render/cut_jobs.h"
#include "app/settings/views/settings_view.h"
#include "app/transcription/transcribe/transcribe_usecase.h"
#include "base/fs.h"
#include "infrastructure/cutdraft/store.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/ffmpeg/media/media_tools.h"
#include "infrastructure/ffmpeg/media/probe.h"
#include "text/text.h"

namespace brisklet::batch {

namespace {

using app::CutDraftRow;
using bridge::json;
using bridge::ojson;

// An absent method becomes a failure that names it; otherwise the handler's own result is returned
// as it is.
Result<ojson> call(const StepEnv& env, const std::string& name, const json& args) {
  auto handler = env.methods.Find(name);
  if (!handler) return Failf("{} is not available", name);
  return (*handler)(args);
}

config::Config currentConfig(const app::Services& s) {
  // Both a missing loader and a failed load fall back to a default Config.
  if (!s.loadConfig) return {};
  return s.loadConfig().value_or(config::Config{});
}

std::optional<int64_t> msOf(const std::string& text) {
  int64_t v = 0;
  const std::string t = text::Trimmed(text);
  // The whole trimmed text must parse: " 1500 " gives 1500, while "15.5", "abc" or an empty string
  // give nullopt.
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

// The newest stored transcription of source that is still good: made after the file last
// changed and, when a language was asked for, in that language.
std::optional<entity::TranscriptionHistoryRecord> earlierTranscription(StepEnv& env, const std::string& source) {
  const app::Services& s = env.app.services();
  if (!s.history) return std::nullopt;
  struct stat st {};
  // If the source cannot be stat'ed, nothing is reused.
  if (::stat(source.c_str(), &st) != 0) return std::nullopt;
  auto list = s.history->List(env.ctx);
  if (!list) return std::nullopt;
  for (const auto& summary : *list) {  // newest first
    // A record created before the file's last modification is stale and is passed over. Seconds
    // are compared, so a record made in the same second counts as fresh.
    if (summary.SourceFilePath != source || summary.CreatedAt.unixSeconds < st.st_mtime) continue;
    // A record that cannot be loaded is passed over, and the next older one is tried.
    auto rec = s.history->Get(env.ctx, summary.ID);
    if (!rec) continue;
    // The language "auto" accepts a transcription in any language.
    if (env.opts.language != "auto" && rec->Language != env.opts.language) continue;
    return std::move(*rec);
  }
  return std::nullopt;
}

// The caption style the settings hold, in the draft's terms ("subtitleFontSize" -> "fontSize").
ojson configuredDraftStyle(const config::Config& cfg) {
  ojson style = ojson::object();
  const ojson view = views::BuildSubtitleStyleView(cfg.SubtitleStyle);
  for (auto it = view.begin(); it != view.end(); ++it) {
    const std::string& key = it.key();
    // The 8-character prefix is stripped and the first letter lower-cased: "subtitleFontSize"
    // becomes "FontSize" and then "fontSize". Keys without the prefix keep their name.
    std::string name = key.starts_with("subtitle") ? key.substr(8) : key;
    if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    style[name] = it.value();
  }
  return style;
}

Result<std::vector<CutDraftRow>> rowsOfDraft(const std::string& bytes) {
  json doc = json::parse(bytes, nullptr, false);
  // Parsing runs with exceptions off; a discarded document becomes a failure.
  if (doc.is_discarded()) return Fail("draft: invalid json");
  auto payload = app::ParseCutDraftPayload(doc);
  if (!payload) return FailWrap("draft", payload.error());
  return payload->CutRows;
}

std::vector<CutDraftRow> rowsOfSuggestions(const ojson& reply, bool captions) {
  std::vector<CutDraftRow> rows;
  // A reply without "cuts" gives no rows.
  for (const auto& cut : reply.value("cuts", ojson::array())) {
    CutDraftRow r;
    // Times are stored as decimal strings, as in a draft's rows; Render parses them back with
    // msOf.
    r.Start = std::to_string(cut.value("startMs", int64_t{0}));
    r.End = std::to_string(cut.value("endMs", int64_t{0}));
    r.ContextTitle = text::Trimmed(cut.value("contextTitle", std::string()));
    r.Description = cut.value("description", std::string());
    if (cut.contains("score")) r.Score = cut["score"].get<int64_t>();
    r.Reason = cut.value("reason", std::string());
    // The captions option decides subtitles for every suggested row, and no cut effects are set.
    r.BurnSubtitles = captions;
    r.CutEffectStart = r.CutEffectEnd = "none";
    rows.push_back(std::move(r));
  }
  return rows;
}

// A new draft holding rows, in the shape the interface saves.
Result<std::string> newDraft(const std::string& historyID, const std::vector<CutDraftRow>& rows,
                             const std::vector<std::string>& platforms, const config::Config& cfg) {
  // The document starts with an empty cutRows list; the rows are set on the parsed payload
  // afterwards and written out through CutDraftPayloadJSON.
  json doc = {{"schemaVersion", 1},           {"updatedAt", cuthistory::NowLocalRFC3339Nano()},
              {"historyRecordId", historyID}, {"selectedPlatforms", platforms},
              {"cutRows", json::array()},     {"subtitleStyle", json(configuredDraftStyle(cfg))}};
  auto payload = app::ParseCutDraftPayload(doc);
  if (!payload) return FailWrap("draft", payload.error());
  payload->CutRows = rows;
  return app::CutDraftPayloadJSON(*payload).dump(2);
}

// Waits for the end of render jobs, which their events announce. The listener holds the shared
// state, not this object: the hub may still be calling it while the object goes.
class JobEnds {
 public:
  JobEnds(bridge::EventHub& hub, Progress& progress) : hub_(hub), state_(std::make_shared<State>()) {
    // The listener holds its own reference to State, so the state outlives this object if the hub
    // calls late. progress is captured by reference.
    id_ = hub_.Subscribe([state = state_, &progress](const std::string& name, const ojson& data) {
      if (name == "cut:progress") {
        // Percent events from the hub feed the render stage; Stage drops any value that falls.
        progress.Stage("render", data.value("percent", 0));
        return;
      }
      if (name != "cut:job:done" && name != "cut:job:cancelled") return;
      std::lock_guard lock(state->mu);
      // Each end is recorded by job id, as the done payload or as null when cancelled. An end that
      // arrives before Wait starts is kept, so it is not missed.
      state->ended[data.value("jobId", std::string())] = name == "cut:job:done" ? data : ojson(nullptr);
      state->cv.notify_all();
    });
  }
  ~JobEnds() { hub_.Unsubscribe(id_); }
  JobEnds(const JobEnds&) = delete;
  JobEnds& operator=(const JobEnds&) = delete;

  // The "cut:job:done" payload, or null when the job was cancelled.
  ojson Wait(const std::string& jobID) {
    std::unique_lock lock(state_->mu);
    // Blocks until an end for this job is recorded, with no timeout.
    state_->cv.wait(lock, [&] { return state_->ended.contains(jobID); });
    return state_->ended[jobID];
  }

 private:
  struct State {
    std::mutex mu;  // guards ended
    std::condition_variable cv;
    std::map<std::string, ojson> ended;
  };
  bridge::EventHub& hub_;
  std::shared_ptr<State> state_;
  int id_ = 0;
};

// Copies the row's edits into the render input. start and end arrive already parsed, and the
// captions option replaces the row's BurnSubtitles.
app::CutRangeInput rangeOf(const CutDraftRow& r, int64_t start, int64_t end, bool captions) {
  app::CutRangeInput in;
  in.StartMs = start;
  in.EndMs = end;
  in.BurnSubtitles = captions;
  in.CutEffectStart = r.CutEffectStart;
  in.CutEffectEnd = r.CutEffectEnd;
  for (const auto& rm : r.Removals) in.RemovalIntervals.push_back(rm);
  in.FocusKeyframes = r.FocusKeyframes;
  in.Layouts = r.Layouts;
  in.SubtitleCues = r.SubtitleCues;
  in.SubtitleStyle = r.SubtitleStyle;
  in.MirrorHorizontal = r.MirrorHorizontal;
  in.ImageOverlays = r.ImageOverlays;
  in.VideoOverlays = r.VideoOverlays;
  in.ContextTitle = r.ContextTitle;  // names the clip in the app's gallery
  in.Description = r.Description;
  return in;
}

// A row together with its range, parsed once.
struct PendingRow {
  CutDraftRow row;
  int64_t start, end;
};

// The optional steps before a render: focus keyframes and removals proposed for a cut that has
// none of its own. A proposal that fails leaves the cut as it was and is noted as a warning.
void refine(StepEnv& env, const std::string& source, PendingRow& p, VideoReport& out) {
  // Focus keyframes are proposed only with autoFrame and only for a cut that has none; existing
  // keyframes are kept.
  if (env.opts.autoFrame && p.row.FocusKeyframes.empty()) {
    auto reply = call(env, "ProposeFocusKeyframes", json::array({out.historyId, source, p.start, p.end}));
    if (!reply) {
      // A failed proposal leaves the row as it was and adds a warning, without failing the video.
      out.warnings.push_back({"auto-frame", reply.error().Text()});
    } else {
      // Missing fields default to 0 ms, x 0.5 and an empty transition.
      for (const auto& k : reply->value("keyframes", ojson::array()))
        p.row.FocusKeyframes.push_back({k.value("atMs", int64_t{0}), k.value("x", 0.5), k.value("transition", "")});
      // The proposed layouts come with the keyframes, unless the cut has layouts of its own.
      if (p.row.Layouts.empty()) {
        for (const auto& l : reply->value("layouts", ojson::array())) {
          app::LayoutInput in{l.value("atMs", int64_t{0}), l.value("layout", ""), std::nullopt, std::nullopt};
          // X and X2 are set only when present, and stay nullopt otherwise.
          if (l.contains("x")) in.X = l.value("x", 0.5);
          if (l.contains("x2")) in.X2 = l.value("x2", 0.5);
          p.row.Layouts.push_back(std::move(in));
        }
      }
    }
  }
  // Removals are proposed only with tighten and only for a cut that has none of its own.
  if (env.opts.tighten && p.row.Removals.empty()) {
    auto reply = call(env, "ProposeRemovals", json::array({out.historyId, p.start, p.end}));
    if (!reply) {
      out.warnings.push_back({"tighten", reply.error().Text()});
    } else {
      for (const auto& r : reply->value("removals", ojson::array()))
        p.row.Removals.push_back({r.value("startMs", int64_t{0}), r.value("endMs", int64_t{0})});
    }
  }
}

// Renders rows for platforms in one job and adds what it made to out.
Status renderJob(StepEnv& env, JobEnds& ends, const std::string& source, const std::vector<PendingRow>& rows,
                 const std::vector<std::string>& platforms, VideoReport& out) {
  app::StartCutJobInput in;
  in.HistoryRecordID = out.historyId;
  in.SourceFilePath = source;
  in.Platforms = platforms;
  in.Loudness = env.opts.loudness;
  in.Formats = env.opts.formats;
  // All rows of the group go into one job; the results are later matched to rows by position.
  for (const PendingRow& p : rows) in.Ranges.push_back(rangeOf(p.row, p.start, p.end, env.opts.captions));
  // The input is serialized and parsed again as the bridge's json type, then passed as the single
  // element of the argument array.
  auto started = call(env, "StartCutJob", json::array({json::parse(app::StartCutJobInputJSON(in).dump())}));
  if (!started) return std::unexpected(started.error());
  // The reply is the job id.
  const std::string jobID = started->get<std::string>();
  // Ctrl-C cancels the job; it then ends with its cancelled event and leaves nothing behind.
  app::App& app = env.app;
  // A Ctrl-C during the wait cancels the job. The callback captures app by reference and jobID by
  // value.
  const uint64_t onCancel = env.ctx->OnDone([&app, jobID] { (void)app::CancelCutJob(app, jobID); });
  ojson done = ends.Wait(jobID);
  // The callback is removed after the wait, so a later Ctrl-C does not try to cancel a job that
  // has finished.
  env.ctx->RemoveCallback(onCancel);
  // A null end means the cancelled event; it becomes kCancelled, which callers can tell apart from
  // a render failure.
  if (done.is_null()) return Fail(Error::Of(kCancelled, "render: cancelled"));
  for (const auto& r : done.value("results", ojson::array())) {
    const std::string platform = r.value("platform", std::string());
    const auto files = r.value("files", std::vector<std::string>{});
    // A platform that failed is noted as a render failure, and the other platforms' files are
    // still reported.
    if (!r.value("success", false)) {
      out.failures.push_back({"render", platform + ": " + r.value("error", std::string("failed"))});
      continue;
    }
    // files[i] is paired with rows[i], and anything beyond the shorter list is not reported; with
    // 3 rows and 2 files, the third row gets no clip.
    for (size_t i = 0; i < files.size() && i < rows.size(); ++i) {
      out.clips.push_back(
          {rows[i].row.ContextTitle, rows[i].start, rows[i].end, rows[i].row.Score, platform, files[i], false});
    }
  }
  return Ok();
}

}  // namespace

Result<std::string> CheckInput(StepEnv& env, const std::string& source) {
  auto local = LocalMediaFile(source);
  if (!local) return std::unexpected(local.error());
  const config::Config cfg = currentConfig(env.app.services());
  // The ffprobe program comes from the settings or defaults to "ffprobe". A duration of zero or
  // less means the file is unreadable.
  if (ffmpeg::ProbeDurationMs(env.ctx, *local, ffmpeg::ProgramOrDefault(cfg.FFprobePath, "ffprobe")) <= 0) {
    // The probe may have failed because the run was cancelled; in that case cancellation is
    // reported instead of blaming the file.
    if (env.ctx->Done()) return Fail(Error::Of(kCancelled));
    return Fail("not a readable video: ffprobe finds no duration in it");
  }
  return local;
}

Status Transcribe(StepEnv& env, const std::string& source, VideoReport& out) {
  const app::Services& s = env.app.services();
  if (!env.opts.force) {
    if (auto rec = earlierTranscription(env, source)) {
      out.historyId = rec->ID;
      out.durationMs = rec->DurationMs;
      // A reused transcription marks the stage complete at once, and transcribed stays false.
      env.progress.Stage("transcribe", 100);
      return Ok();
    }
  }
  if (!s.transcribe) return Fail("transcription is not available");
  // 0 is reported before the work starts, so the bar appears right away.
  env.progress.Stage("transcribe", 0);
  auto res = s.transcribe->Execute(
      env.ctx, {source, env.opts.language, ""}, [&env](int p) { env.progress.Stage("transcribe", p); }, nullptr);
  if (!res) return std::unexpected(res.error());
  out.historyId = res->HistoryRecordID;
  out.durationMs = res->DurationMs;
  out.transcribed = true;
  return Ok();
}

Result<std::vector<CutDraftRow>> CutRows(StepEnv& env, const std::string& historyID) {
  const app::Services& s = env.app.services();
  if (!s.cutDrafts) return Fail("cut drafts not available");
  // A draft that loads, parses and has at least one row is used as it is. An invalid or empty
  // draft falls through to fresh suggestions.
  if (auto bytes = s.cutDrafts->Load(historyID)) {
    auto rows = rowsOfDraft(*bytes);
    if (rows && !rows->empty()) return rows;
  }
  env.progress.Stage("suggest", 0);
  const config::Config cfg = currentConfig(s);
  // A key made only of spaces counts as no key.
  const bool useModel = !text::Trimmed(cfg.OpenAIAPIKey).empty();
  auto reply = call(env, useModel ? "SuggestCutsFromHistory" : "SuggestCutsOffline", json::array({historyID}));
  if (!reply) return std::unexpected(reply.error());
  std::vector<CutDraftRow> rows = rowsOfSuggestions(*reply, env.opts.captions);
  // A draft saved meanwhile (the user in the app) wins over these suggestions.
  auto st = s.cutDrafts->Update(historyID, [&](const std::optional<std::string>& current) -> Result<std::string> {
    // Inside Update the draft is read again. Returning current leaves it as it is, and the caller
    // gets that draft's rows instead of the suggestions.
    if (current) {
      if (auto existing = rowsOfDraft(*current); existing && !existing->empty()) {
        rows = *existing;
        return *current;
      }
    }
    // Empty suggestions still save a draft with no rows; since an empty draft is not used, a later
    // run asks for suggestions again.
    return newDraft(historyID, rows, env.opts.platforms, cfg);
  });
  if (!st) return FailWrap("save draft", st.error());
  env.progress.Stage("suggest", 100);
  return rows;
}

std::vector<CutDraftRow> BestRows(std::vector<CutDraftRow> rows, int max) {
  // value_or(-1) places unscored rows after every score of 0 or more, and the stable sort keeps
  // list order among equals. Scores 7, none, 9, 7 become 9, 7, 7, none.
  std::stable_sort(rows.begin(), rows.end(), [](const CutDraftRow& a, const CutDraftRow& b) {
    return a.Score.value_or(-1) > b.Score.value_or(-1);
  });
  // A max at or above the row count keeps every row; otherwise the list is cut to max.
  if (static_cast<int>(rows.size()) > max) rows.resize(static_cast<size_t>(max));
  return rows;
}

Status Render(StepEnv& env, const std::string& source, const std::vector<CutDraftRow>& rows, VideoReport& out) {
  const app::Services& s = env.app.services();
  if (!s.events) return Fail("render: no job events");
  // Which rows each platform still lacks; platforms lacking the same rows share one job.
  std::map<std::vector<size_t>, std::vector<std::string>> jobs;
  std::vector<PendingRow> pending;
  for (const CutDraftRow& r : rows) {
    auto start = msOf(r.Start), end = msOf(r.End);
    // A row without a valid range is dropped with a render failure, and the other rows still
    // render.
    if (!start || !end || *end <= *start) {
      out.failures.push_back({"render", "cut \"" + r.ContextTitle + "\" has no valid range"});
      continue;
    }
    pending.push_back({r, *start, *end});
  }
  for (const std::string& platform : env.opts.platforms) {
    std::vector<size_t> lacking;
    for (size_t i = 0; i < pending.size(); ++i) {
      const PendingRow& p = pending[i];
      // The lookup uses the transcription, the range and the platform, matching the key that
      // earlier reports fill.
      auto earlier = env.earlier.clips.find({out.historyId, p.start, p.end, platform});
      if (!env.opts.force && earlier != env.earlier.clips.end()) {
        // A clip from an earlier run is reported as reused, with the path recorded then.
        out.clips.push_back({p.row.ContextTitle, p.start, p.end, p.row.Score, platform, earlier->second, true});
      } else {
        lacking.push_back(i);
      }
    }
    if (!lacking.empty()) jobs[lacking].push_back(platform);
  }
  // When no platform lacks any clip, no job is started and the stage is marked complete.
  if (jobs.empty()) {
    env.progress.Stage("render", 100);
    return Ok();
  }
  // Only the cuts that get rendered are refined, each once.
  std::set<size_t> toRender;
  for (const auto& [lacking, platforms] : jobs) toRender.insert(lacking.begin(), lacking.end());
  // Each pending row is refined in place, once, before the groups copy it, so a row shared by
  // several jobs gets the same proposals in each.
  for (size_t i : toRender) refine(env, source, pending[i], out);
  // Subscribing before any job starts means no end event can be missed.
  JobEnds ends(*s.events, env.progress);
  env.progress.Stage("render", 0);
  for (const auto& [lacking, platforms] : jobs) {
    std::vector<PendingRow> group;
    for (size_t i : lacking) group.push_back(pending[i]);
    // The first failed job stops the loop and later jobs are not started; clips already added stay
    // in out.
    if (auto st = renderJob(env, ends, source, group, platforms, out); !st) return st;
  }
  env.progress.Stage("render", 100);
  return Ok();
}

}  // namespace brisklet::batch
