// Cut suggestions for a stored transcription: through the language model, or offline through the
// embedding segmenter (downloading its model in the background when the local server lacks it).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/system/generators/short_generators.h"
#include "app/system/generators/suggestion_review.h"
#include "app/system/methods.h"
#include "base/log.h"
#include "infrastructure/ffmpeg/media/loudness.h"
#include "infrastructure/ffmpeg/media/media_tools.h"
#include "infrastructure/segmenter/ollama_client.h"
#include "infrastructure/segmenter/words.h"
#include "net/bind.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

using bridge::json;
using bridge::ojson;

// Error text while the embedding model downloads; the interface waits for "ollama:pull:complete".
constexpr const char* kOllamaPulling = "BRISKLET_OLLAMA_PULLING";
constexpr std::chrono::milliseconds kEnsureServerDeadline{2000};

// The texts of one entry point.
struct EntryTexts {
  const char* prefix;
  const char* noGenerator;
  const char* noneValid;
};
constexpr EntryTexts kFromHistory{"suggest cuts", "suggest cuts: LLM service unavailable",
                                  "suggest cuts: no valid cut ranges returned"};
constexpr EntryTexts kOffline{"suggest cuts offline", "suggest cuts offline: offline segmenter unavailable",
                              "suggest cuts offline: no valid cut ranges produced"};

// The record's phrases; a record without phrases is suggested from its words, one phrase each.
std::vector<entity::Phrase> PhrasesOf(const entity::TranscriptionHistoryRecord& rec) {
  if (!rec.Phrases.empty()) return rec.Phrases;
  std::vector<entity::Phrase> out;
  out.reserve(rec.Words.size());
  for (const auto& w : rec.Words) out.push_back({w.Text, w.StartMs, w.EndMs});
  return out;
}

ojson SuggestedCutView(const entity::ShortCandidate& c) {
  ojson view;
  view["contextTitle"] = c.ContextTitle;
  view["startMs"] = c.StartMs;
  view["endMs"] = c.EndMs;
  if (!c.Description.empty()) view["description"] = c.Description;
  if (c.Score) view["score"] = *c.Score;
  if (!c.Reason.empty()) view["reason"] = c.Reason;
  return view;
}

// How many suggestions were kept, changed or discarded, and why; the counts add up to "suggested".
ojson OutcomeView(const cutbounds::OutcomeCounts& c) {
  return ojson{{"suggested", c.kept + c.extended + c.shortened + c.merged + c.discarded()},
               {"kept", c.kept},
               {"extended", c.extended},
               {"shortened", c.shortened},
               {"merged", c.merged},
               {"discarded", c.discarded()},
               {"tooShort", c.tooShort},
               {"noSpeech", c.noSpeech},
               {"invalid", c.invalid},
               {"overlapping", c.overlapping}};
}

// Loudness spreads of the source for the offline score: one ffmpeg run from the first range's
// start to the last one's end. A source that cannot be measured scores without that term.
generators::LoudnessSpreads SourceLoudness(App& app, const std::string& source, const std::string& ffmpegBin) {
  return [&app, source, ffmpegBin](const std::vector<std::pair<int64_t, int64_t>>& ranges) {
    std::vector<std::optional<double>> out(ranges.size());
    if (source.empty() || ranges.empty()) return out;
    int64_t from = ranges.front().first, to = ranges.front().second;
    for (const auto& [s, e] : ranges) {
      from = std::min(from, s);
      to = std::max(to, e);
    }
    auto samples = ffmpeg::MomentaryLoudness(app.BackgroundContext(), ffmpegBin, source, from, to);
    if (!samples) {
      log::Printf("suggestion score: loudness of {} not measured: {}", source, samples.error().Text());
      return out;
    }
    for (size_t i = 0; i < ranges.size(); ++i)
      out[i] = ffmpeg::LoudnessSpreadDb(*samples, ranges[i].first, ranges[i].second);
    return out;
  };
}

// The suggester's cuts on word and sentence edges, within 20-90 s, scored, with the counts.
// Cuts with a negative start or an end not after the start count as invalid.
ojson ReviewedSuggestions(const entity::TranscriptionHistoryRecord& rec,
                          const std::vector<entity::ShortCandidate>& cuts,
                          const generators::LoudnessSpreads& loudness) {
  std::vector<entity::ShortCandidate> valid;
  int invalid = 0;
  for (const auto& c : cuts) {
    if (c.StartMs < 0 || c.EndMs <= c.StartMs) {
      ++invalid;
    } else {
      valid.push_back(c);
    }
  }
  cutbounds::BoundedCuts reviewed = generators::ReviewSuggestions(rec, valid, loudness);
  reviewed.counts.invalid += invalid;
  ojson list = ojson::array();
  for (const auto& c : reviewed.cuts) list.push_back(SuggestedCutView(c));
  return ojson{{"cuts", std::move(list)}, {"outcome", OutcomeView(reviewed.counts)}};
}

void pullOllamaModel(App& app, const ContextPtr& ctx, const segmenter::OllamaClient& client, const std::string& model) {
  log::Printf("ollama pull: starting download of \"{}\"", model);
  app.Emit("ollama:pull:start", ojson{{"model", model}});
  auto st =
      client.PullModel(ctx, [&app](const std::string& status, double percent, double downloadedMB, double totalMB) {
        app.Emit("ollama:pull:progress",
                 ojson{{"status", status}, {"percent", percent}, {"downloadedMB", downloadedMB}, {"totalMB", totalMB}});
      });
  if (!st) {
    log::Printf("ollama pull: error downloading \"{}\": {}", model, st.error().Text());
    app.Emit("ollama:pull:error", ojson{{"model", model}, {"message", st.error().Text()}});
  } else {
    log::Printf("ollama pull: model \"{}\" downloaded successfully", model);
    app.Emit("ollama:pull:complete", ojson{{"model", model}});
  }
}

// True while the embedding model is being downloaded (a download is started when it is missing).
// A server that cannot be started or reached answers false: the segmenter then falls back alone.
bool ensureOllamaModelOrPull(App& app) {
  if (!app.services().loadConfig) return false;
  auto cfg = app.services().loadConfig();
  if (!cfg) return false;
  auto client = generators::OllamaClientFor(*cfg, app.services().ollamaBaseURL);
  auto [ctx, cancel] = Context::WithTimeout(app.BackgroundContext(), kEnsureServerDeadline);
  if (!client.EnsureRunning(ctx)) {
    cancel();
    return false;
  }
  auto available = client.ModelAvailable(ctx);
  cancel();
  if (!available || *available) return false;

  std::string model(text::TrimDecodedSpace(cfg->OllamaEmbedModel));
  if (model.empty()) model = segmenter::kDefaultEmbedModel;
  // One pull at a time: a request while one runs is answered the same way.
  app.jobs().Start(JobInfo{"ollama-pull", "ollama-pull", model},
                   [&app, client, model](const ContextPtr& pullCtx) { pullOllamaModel(app, pullCtx, client, model); });
  return true;
}

Result<ojson> suggestCuts(App& app, const std::string& historyID, bool offline) {
  const EntryTexts& t = offline ? kOffline : kFromHistory;
  const std::string id(text::TrimDecodedSpace(historyID));
  if (id.empty()) return Failf("{}: empty history id", t.prefix);
  const auto& generator = offline ? app.services().offlineShorts : app.services().shorts;
  if (!generator) return Fail(t.noGenerator);
  if (!app.services().history) return Failf("{}: history not available", t.prefix);
  if (offline && ensureOllamaModelOrPull(app)) return Fail(kOllamaPulling);

  auto rec = app.services().history->Get(app.BackgroundContext(), id);
  if (!rec) return FailWrap(t.prefix, rec.error());
  const auto phrases = PhrasesOf(*rec);
  if (phrases.empty()) return Failf("{}: transcription content is empty", t.prefix);

  auto cuts = generator->Suggest(app.BackgroundContext(), phrases, rec->DurationMs);
  if (!cuts) return FailWrap(t.prefix, cuts.error());
  const bool anyValid =
      std::any_of(cuts->begin(), cuts->end(), [](const auto& c) { return c.StartMs >= 0 && c.EndMs > c.StartMs; });
  if (!anyValid) return Fail(t.noneValid);
  config::Config cfg;
  if (app.services().loadConfig) cfg = app.services().loadConfig().value_or(config::Config{});
  const std::string ffmpegBin = ffmpeg::ProgramOrDefault(cfg.FFmpegPath, "ffmpeg");
  return ReviewedSuggestions(*rec, *cuts, SourceLoudness(app, rec->SourceFilePath, ffmpegBin));
}

// Manual cuts on word and sentence edges: [{startMs, endMs}] -> [{startMs, endMs, snapped}].
Result<ojson> snapCutBounds(App& app, const std::string& historyID, const json& ranges) {
  const std::string id(text::TrimDecodedSpace(historyID));
  if (id.empty()) return Fail("snap cut bounds: empty history id");
  if (!app.services().history) return Fail("snap cut bounds: history not available");
  if (!ranges.is_array()) return Fail("snap cut bounds: ranges must be a list");
  auto rec = app.services().history->Get(app.BackgroundContext(), id);
  if (!rec) return FailWrap("snap cut bounds", rec.error());
  const cutbounds::Timeline timeline = generators::TimelineOf(*rec);
  ojson out = ojson::array();
  for (const auto& r : ranges) {
    if (!r.is_object() || !r.value("startMs", json()).is_number() || !r.value("endMs", json()).is_number()) {
      return Fail("snap cut bounds: every range needs startMs and endMs");
    }
    const auto start = static_cast<int64_t>(std::llround(r["startMs"].get<double>()));
    const auto end = static_cast<int64_t>(std::llround(r["endMs"].get<double>()));
    generators::SnappedBounds b = timeline.words.empty() ? generators::SnappedBounds{start, end, false}
                                                         : generators::SnapManualCut(timeline, start, end);
    out.push_back(ojson{{"startMs", b.StartMs}, {"endMs", b.EndMs}, {"snapped", b.Snapped}});
  }
  return out;
}

}  // namespace

void RegisterSuggestionMethods(App& app, bridge::MethodTable& table) {
  bridge::Bind(table, "SuggestCutsFromHistory", [&app](const std::string& id) { return suggestCuts(app, id, false); });
  bridge::Bind(table, "SuggestCutsOffline", [&app](const std::string& id) { return suggestCuts(app, id, true); });
  bridge::Bind(table, "SnapCutBounds",
               [&app](const std::string& id, const json& ranges) { return snapCutBounds(app, id, ranges); });
}

}  // namespace brisklet::app
