// Cut suggestions for a stored transcription: through the language model, or offline through the
// embedding segmenter (downloading its model in the background when the local server lacks it).
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "adapter/gateway/short_generators.h"
#include "app/system/methods.h"
#include "base/log.h"
#include "infrastructure/segmenter/ollama_client.h"
#include "infrastructure/segmenter/words.h"
#include "net/bind.h"
#include "text/text.h"

namespace brisklet::desktopapp {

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

// Suggestions with 0 <= start < end, in the order returned.
ojson SuggestedCutViews(const std::vector<entity::ShortCandidate>& cuts) {
  ojson out = ojson::array();
  for (const auto& c : cuts) {
    if (c.StartMs < 0 || c.EndMs <= c.StartMs) continue;
    ojson view;
    view["contextTitle"] = c.ContextTitle;
    view["startMs"] = c.StartMs;
    view["endMs"] = c.EndMs;
    if (!c.Description.empty()) view["description"] = c.Description;
    out.push_back(std::move(view));
  }
  return out;
}

void pullOllamaModelAsync(App& app, segmenter::OllamaClient client, std::string model) {
  log::Printf("ollama pull: starting download of \"{}\"", model);
  app.Emit("ollama:pull:start", ojson{{"model", model}});
  auto st = client.PullModel(
      app.BackgroundContext(), [&app](const std::string& status, double percent, double downloadedMB, double totalMB) {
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
  std::lock_guard lock(app.mu);
  app.ollamaPullActive = false;
}

// True while the embedding model is being downloaded (a download is started when it is missing).
// A server that cannot be started or reached answers false: the segmenter then falls back alone.
bool ensureOllamaModelOrPull(App& app) {
  if (!app.services().loadConfig) return false;
  auto cfg = app.services().loadConfig();
  if (!cfg) return false;
  auto client = gateway::OllamaClientFor(*cfg, app.services().ollamaBaseURL);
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
  {
    std::lock_guard lock(app.mu);
    if (app.ollamaPullActive) return true;
    app.ollamaPullActive = true;
  }
  std::thread([&app, client, model] { pullOllamaModelAsync(app, client, model); }).detach();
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
  ojson views = SuggestedCutViews(*cuts);
  if (views.empty()) return Fail(t.noneValid);
  return views;
}

}  // namespace

void RegisterSuggestionMethods(App& app, bridge::MethodTable& table) {
  bridge::Bind(table, "SuggestCutsFromHistory", [&app](const std::string& id) { return suggestCuts(app, id, false); });
  bridge::Bind(table, "SuggestCutsOffline", [&app](const std::string& id) { return suggestCuts(app, id, true); });
}

}  // namespace brisklet::desktopapp
