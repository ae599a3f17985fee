/*
 * Bound methods that list, show, edit and delete stored transcriptions. Listing and detail hand
 * the stored records to view builders. The cut-options update first parses a loosely keyed JSON
 * object into CutOptions. It then gets, changes and saves the record while holding the shared
 * history write lock, so another read-change-save method cannot overwrite it in between. Deletion
 * removes a transcription's rendered cuts before its record, logging cleanup failures and going
 * on.
 */
#include <algorithm>
#include <mutex>

#include "app/render/rendered_cuts.h"
#include "app/transcription/history_write_lock.h"
#include "app/transcription/methods.h"
#include "app/transcription/views/history_view.h"
#include "base/json_fields.h"
#include "base/log.h"
#include "domain/entity/cut_effects.h"
#include "net/bind.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

using bridge::json;
using bridge::ojson;

// The cut options the interface remembers per transcription.
struct CutOptions {
  // Empty when absent. updateCutOptions trims the paths and position and keeps only known effect
  // names.
  std::string watermarkImagePath, watermarkPosition, cutEffectStart, cutEffectEnd, backgroundAudioPath;
  // Stored clamped to the range 0 to 1.
  double backgroundAudioVolume = 0;
};

// Each member named like a cut option without regard to letter case is read (a later one wins);
// other members are ignored.
Result<CutOptions> parseCutOptions(const json& v) {
  constexpr std::string_view kErrorFormat = "cut options: {key} must be {want}";
  CutOptions o;
  if (v.is_null()) return o;
  if (!v.is_object()) return Fail("cut options: expected an object");
  for (auto it = v.begin(); it != v.end(); ++it) {
    // Lowercasing maps "WatermarkPosition" and "watermarkposition" to the same field.
    const std::string k = text::ToLowerAscii(it.key());
    const json& m = *it;
    std::string* target = k == "watermarkimagepath"    ? &o.watermarkImagePath
                          : k == "watermarkposition"   ? &o.watermarkPosition
                          : k == "cuteffectstart"      ? &o.cutEffectStart
                          : k == "cuteffectend"        ? &o.cutEffectEnd
                          : k == "backgroundaudiopath" ? &o.backgroundAudioPath
                                                       : nullptr;
    // A null member keeps the default. This check comes after the field lookup, so a null on an
    // unknown key is ignored too.
    if (m.is_null()) continue;
    if (target) {
      auto s = jsonfield::AsString(m);
      // The error text uses the key as the caller spelled it.
      if (!s) return Fail(jsonfield::TypeErrorText(kErrorFormat, it.key(), "a string"));
      *target = std::move(*s);
    } else if (k == "backgroundaudiovolume") {
      auto n = jsonfield::AsNumber(m);
      if (!n) return Fail(jsonfield::TypeErrorText(kErrorFormat, it.key(), "a number"));
      o.backgroundAudioVolume = *n;
    }
  }
  return o;
}

Result<ojson> listHistory(const Services& s, int64_t limit) {
  // With no history store, the answer is a JSON null rather than an error.
  if (!s.history) return ojson(nullptr);
  auto items = s.history->List(Context::Background());
  if (!items) return std::unexpected(items.error());
  // A limit of zero or less keeps every item. A limit of 5 over 12 items keeps the first five in
  // List's order.
  if (limit > 0 && static_cast<size_t>(limit) < items->size()) items->resize(static_cast<size_t>(limit));
  return views::HistoryItemsView(*items);
}

Status updateCutOptions(const Services& s, const std::string& rawID, const CutOptions& o) {
  std::string id = text::Trimmed(rawID);
  if (id.empty()) return Fail("update cut options: empty id");
  if (!s.history) return Fail("history not available");
  auto ctx = Context::Background();
  // Held from Get through Save so the record saved is the one just read.
  std::lock_guard lock(HistoryRecordWriteMutex());
  auto rec = s.history->Get(ctx, id);
  if (!rec) return std::unexpected(rec.error());
  std::string pos = text::Trimmed(o.watermarkPosition);
  // An empty position is allowed and stored as empty. Any other value outside the four names
  // rejects the update before any field changes.
  if (!pos.empty() && pos != "top_left" && pos != "top_right" && pos != "bottom_left" && pos != "bottom_right") {
    return Fail("watermark position: use top_right, top_left, bottom_right, or bottom_left");
  }
  rec->WatermarkPosition = pos;
  rec->WatermarkImagePath = text::Trimmed(o.watermarkImagePath);
  rec->BackgroundAudioPath = text::Trimmed(o.backgroundAudioPath);
  // An unknown effect, "none" included, is stored as no effect.
  rec->CutEffectStart = entity::IsCutEntryEffect(o.cutEffectStart) ? o.cutEffectStart : "";
  rec->CutEffectEnd = entity::IsCutExitEffect(o.cutEffectEnd) ? o.cutEffectEnd : "";
  // Example: 1.5 is saved as 1.0 and -0.2 as 0.0.
  rec->BackgroundAudioVolume = std::clamp(o.backgroundAudioVolume, 0.0, 1.0);
  return s.history->Save(ctx, &*rec);
}

Status deleteOne(const Services& s, const std::string& rawID) {
  std::string id = text::Trimmed(rawID);
  if (id.empty()) return Fail("delete transcription: empty id");
  // Cut cleanup runs first and its failure is only logged, so the record is still deleted.
  if (auto st = deleteAllCutsForHistory(s, id); !st) {
    log::Printf("delete transcription {}: cuts cleanup error (continuing): {}", id, st.error().Text());
  }
  // This check comes after the cut cleanup, so cuts may be removed even when the record cannot be.
  if (!s.history) return Fail("delete transcription: history not available");
  return s.history->Delete(Context::Background(), id);
}

Status deleteAll(const Services& s) {
  if (!s.history) return Fail("delete all transcriptions: history not available");
  auto ctx = Context::Background();
  auto items = s.history->List(ctx);
  if (!items) return FailWrap("delete all transcriptions: list", items.error());
  // A cleanup failure for one item is logged and does not stop the others or the final DeleteAll.
  for (const auto& item : *items) {
    if (auto st = deleteAllCutsForHistory(s, item.ID); !st) {
      log::Printf("delete all transcriptions: cuts cleanup for {} (continuing): {}", item.ID, st.error().Text());
    }
  }
  return s.history->DeleteAll(ctx);
}

}  // namespace

void RegisterHistoryMethods(App& app, bridge::MethodTable& table) {
  const Services& s = app.services();
  bridge::Bind(table, "ListTranscriptionHistory", [&s] { return listHistory(s, 0); });
  // Same listing as above, cut to the given count.
  bridge::Bind(table, "ListRecentTranscriptions", [&s](int64_t limit) { return listHistory(s, limit); });
  bridge::Bind(table, "GetTranscriptionHistory", [&s](const std::string& id) -> Result<ojson> {
    if (!s.history) return Fail("history not available");
    // Unlike the update and delete methods, the id is passed on untrimmed.
    auto rec = s.history->Get(Context::Background(), id);
    if (!rec) return std::unexpected(rec.error());
    return views::HistoryDetailView(*rec);
  });
  bridge::Bind(table, "UpdateTranscriptionCutOptions", [&s](const std::string& id, const json& options) -> Status {
    auto opts = parseCutOptions(options);
    if (!opts) return std::unexpected(opts.error());
    return updateCutOptions(s, id, *opts);
  });
  bridge::Bind(table, "DeleteTranscriptionHistory", [&s](const std::string& id) { return deleteOne(s, id); });
  bridge::Bind(table, "DeleteAllTranscriptionHistory", [&s] { return deleteAll(s); });
}

}  // namespace brisklet::app
