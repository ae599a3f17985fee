// ProposeRemovals(historyRecordId, startMs, endMs, {pace, fillers, repeats, marginMs?, removals?}):
// times in and out are source milliseconds for the range and range-relative for the spans, like
// the editor's removals. The answer is {removals: [{startMs, endMs, reason}], savedMs}.
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/tighten/methods.h"
#include "base/json_fields.h"
#include "infrastructure/ffmpeg/media/media_tools.h"
#include "infrastructure/tighten/silence.h"
#include "infrastructure/tighten/tighten.h"
#include "net/bind.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

using bridge::json;
using bridge::ojson;

constexpr std::chrono::minutes kMeasureTimeout{5};
constexpr std::string_view kErrorFormat = "{key} must be {want}";
constexpr std::string_view kMillis = "a number of milliseconds";

struct Request {
  tighten::Options opts;
  std::vector<tighten::Span> existing;  // range-relative
};

Result<std::vector<tighten::Span>> parseExisting(const json* list) {
  std::vector<tighten::Span> out;
  if (list == nullptr) return out;
  for (const json& item : *list) {
    if (!item.is_object()) return Fail("removals must hold {startMs, endMs} objects");
    jsonfield::Reader r(item, kErrorFormat);
    const int64_t start = r.RoundedInteger("startMs", kMillis);
    const int64_t end = r.RoundedInteger("endMs", kMillis);
    if (auto st = r.Done(); !st) return std::unexpected(st.error());
    if (end > start) out.push_back({start, end});
  }
  return out;
}

// Absent members take the defaults: natural pace, fillers on, repeats off, 120 ms margins.
Result<Request> parseOptions(const json* options) {
  Request req;
  if (options == nullptr || options->is_null()) return req;
  if (!options->is_object()) return Fail("options must be an object");
  jsonfield::Reader r(*options, kErrorFormat);
  const std::string pace = r.Member("pace") ? r.String("pace") : "natural";
  if (r.Member("fillers")) req.opts.fillers = r.Bool("fillers");
  if (r.Member("repeats")) req.opts.repeats = r.Bool("repeats");
  if (r.Member("marginMs")) req.opts.marginMs = r.RoundedInteger("marginMs", kMillis);
  const json* list = r.List("removals");
  if (auto st = r.Done(); !st) return std::unexpected(st.error());
  auto parsedPace = tighten::ParsePace(pace);
  if (!parsedPace) return Failf("unknown pace \"{}\" (natural, fast or extra-fast)", pace);
  req.opts.pace = *parsedPace;
  auto existing = parseExisting(list);
  if (!existing) return std::unexpected(existing.error());
  req.existing = std::move(*existing);
  return req;
}

Result<ojson> proposeRemovals(App& app, const std::string& historyId, double startArg, double endArg,
                              const json* options) {
  const Services& s = app.services();
  if (!s.history) return Fail("propose removals: history not available");
  const std::string id = text::TrimmedUnicode(historyId);
  if (id.empty()) return Fail("propose removals: empty history id");
  if (!std::isfinite(startArg) || !std::isfinite(endArg)) return Fail("propose removals: range must be finite");
  const int64_t startMs = std::llround(startArg), endMs = std::llround(endArg);
  if (startMs < 0 || endMs <= startMs) return Failf("propose removals: invalid range {}..{} ms", startMs, endMs);
  auto req = parseOptions(options);
  if (!req) return FailWrap("propose removals", req.error());

  auto record = s.history->Get(app.BackgroundContext(), id);
  if (!record) return FailWrap("propose removals", record.error());
  req->opts.language = record->DetectedLanguage.empty() ? record->Language : record->DetectedLanguage;

  auto [ctx, cancel] = Context::WithTimeout(app.BackgroundContext(), kMeasureTimeout);
  auto quiet =
      tighten::DetectQuiet(ctx, ffmpeg::FFmpegProgram(s.appConfigPath), record->SourceFilePath, startMs, endMs);
  cancel();
  if (!quiet) return FailWrap("propose removals", quiet.error());

  std::vector<tighten::Span> existing;
  for (const auto& e : req->existing) existing.push_back({e.StartMs + startMs, e.EndMs + startMs});
  const auto removals = tighten::ProposeRemovals(record->Words, startMs, endMs, *quiet, existing, req->opts);

  ojson list = ojson::array();
  for (const auto& r : removals) {
    list.push_back(ojson{{"startMs", r.StartMs - startMs},
                         {"endMs", r.EndMs - startMs},
                         {"reason", std::string(tighten::ReasonName(r.Why))}});
  }
  return ojson{{"removals", std::move(list)}, {"savedMs", tighten::SavedMs(removals)}};
}

}  // namespace

void RegisterTightenMethods(App& app, bridge::MethodTable& table) {
  bridge::Bind(table, "ProposeRemovals",
               [&app](const std::string& historyId, double startMs, double endMs, const json* options) {
                 return proposeRemovals(app, historyId, startMs, endMs, options);
               });
}

}  // namespace brisklet::app
