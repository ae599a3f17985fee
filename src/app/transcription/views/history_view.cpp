/*
 * Turns transcription results and stored history records into JSON objects for the interface.
 * HistoryDetailView copies a stored record into a TranscribeResponse and passes it through
 * TranscriptionView, so a stored transcription and a fresh one are shaped alike; it then adds the
 * record's own fields and cut options. The timings helper renders words and phrases with the same
 * code.
 */
#include "app/transcription/views/history_view.h"

#include "text/text.h"

namespace brisklet::views {

using bridge::ojson;

namespace {

// Shared by words and phrases; "edited" is written only for types that have an Edited member, and
// only when it is true. An empty list gives null.
template <typename T>
ojson timings(const std::vector<T>& items) {
  if (items.empty()) return nullptr;
  ojson out = ojson::array();
  for (const auto& t : items) {
    ojson item = {{"text", t.Text}, {"startMs", t.StartMs}, {"endMs", t.EndMs}};
    if constexpr (requires { t.Edited; }) {
      if (t.Edited) item["edited"] = true;
    }
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace

ojson TranscriptionView(const transcription::TranscribeResponse& r) {
  ojson v = ojson::object();
  // Segments follow the same rule as other lists: null when empty.
  if (r.Segments.empty()) {
    v["segments"] = nullptr;
  } else {
    ojson segs = ojson::array();
    for (const auto& s : r.Segments) segs.push_back({{"startMs", s.StartMs}, {"endMs", s.EndMs}, {"text", s.Text}});
    v["segments"] = segs;
  }
  v["fullText"] = r.FullText;
  v["words"] = timings(r.Words);
  // Phrases are left out entirely when empty, while empty words appear as null.
  if (!r.Phrases.empty()) v["phrases"] = timings(r.Phrases);
  v["language"] = r.Language;
  v["detectedLanguage"] = r.DetectedLanguage;
  v["durationMs"] = r.DurationMs;
  // Left out when the response was not saved to history.
  if (!r.HistoryRecordID.empty()) v["historyRecordId"] = r.HistoryRecordID;
  return v;
}

ojson HistoryItemView(const entity::TranscriptionHistorySummary& s) {
  // durationMs tells apart cards of the same file.
  return {{"id", s.ID},
          {"sourceFilePath", s.SourceFilePath},
          {"createdAt", s.CreatedAt.RFC3339UTC()},
          {"preview", s.Preview},
          {"durationMs", s.DurationMs}};
}

ojson HistoryItemsView(const std::vector<entity::TranscriptionHistorySummary>& items) {
  if (items.empty()) return nullptr;
  ojson out = ojson::array();
  for (const auto& s : items) out.push_back(HistoryItemView(s));
  return out;
}

ojson HistoryDetailView(const entity::TranscriptionHistoryRecord& rec) {
  // Segments stay empty in this copy, so the detail's transcription always has null segments.
  transcription::TranscribeResponse t;
  t.FullText = rec.FullText;
  for (const auto& w : rec.Words) t.Words.push_back({w.Text, w.StartMs, w.EndMs, w.Edited});
  for (const auto& p : rec.Phrases) t.Phrases.push_back({p.Text, p.StartMs, p.EndMs});
  t.Language = rec.Language;
  t.DetectedLanguage = rec.DetectedLanguage;
  t.DurationMs = rec.DurationMs;
  t.HistoryRecordID = rec.ID;
  ojson v = ojson::object();
  v["id"] = rec.ID;
  v["sourceFilePath"] = rec.SourceFilePath;
  v["createdAt"] = rec.CreatedAt.RFC3339UTC();
  v["revision"] = rec.Revision;
  v["transcription"] = TranscriptionView(t);
  // The path and effect strings are trimmed before they are sent; the volume is sent as stored.
  v["cutOptions"] = {{"watermarkImagePath", text::Trimmed(rec.WatermarkImagePath)},
                     {"watermarkPosition", text::Trimmed(rec.WatermarkPosition)},
                     {"cutEffectStart", text::Trimmed(rec.CutEffectStart)},
                     {"cutEffectEnd", text::Trimmed(rec.CutEffectEnd)},
                     {"backgroundAudioPath", text::Trimmed(rec.BackgroundAudioPath)},
                     {"backgroundAudioVolume", rec.BackgroundAudioVolume}};
  return v;
}

}  // namespace brisklet::views
