// ProposeRemovals(historyRecordId, startMs, endMs, {pace, fillers, repeats, marginMs?, removals?}):
// times in and out are source milliseconds for the range and range-relative for the spans, like
// the editor's removals. The answer is {removals: [{startMs, endMs, reason}], savedMs}.
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/tighten/methods.h"
#include "base/json_fields.h"
#include "domain/entity/media_range.h"
#include "infrastructure/ffmpeg/media/media_tools.h"
#include "infrastructure/ffmpeg/media/probe.h"
#include "infrastructure/tighten/silence.h"
#include "infrastructure/tighten/tighten.h"
#include "net/bind.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

using bridge::json;
using bridge::ojson;

// Bounds only the silence measurement, the one step here that decodes audio.
constexpr std::chrono::minutes kMeasureTimeout{5};
// Shared by the option reader and the per-removal reader; the reader fills in {key} and {want}.
constexpr std::string_view kErrorFormat = "{key} must be {want}";
constexpr std::string_view kMillis = "a number of milliseconds";

// Parsed options plus the editor's existing removals, still relative to the range start.
struct Request {
  tighten::Options opts;
  std::vector<tighten::Span> existing;  // range-relative
};

Result<std::vector<tighten::Span>> parseExisting(const json* list) {
  std::vector<tighten::Span> out;
  // An absent removals member means no existing spans.
  if (list == nullptr) return out;
  for (size_t i = 0; i < list->size(); ++i) {
    const json& item = (*list)[i];
    // One non-object element rejects the whole request rather than being skipped.
    if (!item.is_object()) return Fail("removals must hold {startMs, endMs} objects");
    jsonfield::Reader r(item, kErrorFormat);
    const int64_t start = r.RoundedInteger("startMs", kMillis);
    const int64_t end = r.RoundedInteger("endMs", kMillis);
    if (auto st = r.Done(); !st) return std::unexpected(st.error());
    // Range-relative times, moved onto the source later: bounded so that cannot overflow.
    if (auto st = entity::CheckMillis(fmt::format("removals[{}].startMs", i), start); !st)
      return std::unexpected(st.error());
    if (auto st = entity::CheckMillis(fmt::format("removals[{}].endMs", i), end); !st)
      return std::unexpected(st.error());
    // Empty or reversed spans are dropped without error. For example, {500, 500} or {800, 200}
    // adds nothing.
    if (end > start) out.push_back({start, end});
  }
  return out;
}

// Absent members take the defaults: natural pace, fillers on, repeats off, 120 ms margins.
Result<Request> parseOptions(const json* options) {
  Request req;
  // Both a missing argument (null pointer) and a JSON null give the defaults.
  if (options == nullptr || options->is_null()) return req;
  if (!options->is_object()) return Fail("options must be an object");
  jsonfield::Reader r(*options, kErrorFormat);
  // The pace string is validated only after Done, so a type error in any member is reported before
  // an unknown pace.
  const std::string pace = r.Member("pace") ? r.String("pace") : "natural";
  if (r.Member("fillers")) req.opts.fillers = r.Bool("fillers");
  if (r.Member("repeats")) req.opts.repeats = r.Bool("repeats");
  if (r.Member("marginMs")) req.opts.marginMs = r.RoundedInteger("marginMs", kMillis);
  const json* list = r.List("removals");
  if (auto st = r.Done(); !st) return std::unexpected(st.error());
  // The margin is range-checked even when it kept its default.
  if (auto st = entity::CheckMillis("marginMs", req.opts.marginMs); !st) return std::unexpected(st.error());
  auto parsedPace = tighten::ParsePace(pace);
  // Example: "slow" fails with unknown pace "slow" and the three accepted names.
  if (!parsedPace) return Failf("unknown pace \"{}\" (natural, fast or extra-fast)", pace);
  req.opts.pace = *parsedPace;
  // Removals are parsed last, so a bad option is reported before a bad span.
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
  auto startMs = entity::MillisFromNumber("startMs", startArg);
  if (!startMs) return FailWrap("propose removals", startMs.error());
  auto endMs = entity::MillisFromNumber("endMs", endArg);
  if (!endMs) return FailWrap("propose removals", endMs.error());
  // The caller's range is checked before any record lookup or probing of the source.
  if (auto st = entity::CheckRange("", *startMs, *endMs); !st) return FailWrap("propose removals", st.error());
  auto req = parseOptions(options);
  if (!req) return FailWrap("propose removals", req.error());

  auto record = s.history->Get(app.BackgroundContext(), id);
  if (!record) return FailWrap("propose removals", record.error());
  // The language found during transcription wins; the record's requested language is used only
  // when none was detected.
  req->opts.language = record->DetectedLanguage.empty() ? record->Language : record->DetectedLanguage;

  // Silence is measured over the source's own time: a range past its end is trimmed, not decoded.
  auto length =
      ffmpeg::MediaLengthMs(app.BackgroundContext(), record->SourceFilePath, ffmpeg::FFprobeProgram(s.appConfigPath));
  if (!length) return FailWrap("propose removals", length.error());
  // Example: a request for 0–90000 ms on a 60000 ms source is measured and proposed only up to
  // 60000.
  auto fitted = entity::FitRangeToMedia("", *startMs, *endMs, *length);
  if (!fitted) return FailWrap("propose removals", fitted.error());
  const int64_t rangeStartMs = fitted->startMs, rangeEndMs = fitted->endMs;

  // The timeout covers only DetectQuiet and is cancelled right after to release its timer.
  auto [ctx, cancel] = Context::WithTimeout(app.BackgroundContext(), kMeasureTimeout);
  auto quiet = tighten::DetectQuiet(ctx, ffmpeg::FFmpegProgram(s.appConfigPath), record->SourceFilePath, rangeStartMs,
                                    rangeEndMs);
  cancel();
  if (!quiet) return FailWrap("propose removals", quiet.error());

  std::vector<tighten::Span> existing;
  // Existing spans move onto source time. With a range starting at 10000, {200, 800} becomes
  // {10200, 10800}.
  for (const auto& e : req->existing) existing.push_back({e.StartMs + rangeStartMs, e.EndMs + rangeStartMs});
  // Proposals are computed entirely in source milliseconds, against the record's words, the quiet
  // spans and the existing removals.
  const auto removals = tighten::ProposeRemovals(record->Words, rangeStartMs, rangeEndMs, *quiet, existing, req->opts);

  ojson list = ojson::array();
  for (const auto& r : removals) {
    // Subtracting the fitted range start makes each span range-relative again, matching the
    // removals sent in.
    list.push_back(ojson{{"startMs", r.StartMs - rangeStartMs},
                         {"endMs", r.EndMs - rangeStartMs},
                         {"reason", std::string(tighten::ReasonName(r.Why))}});
  }
  // savedMs comes from the source-time spans; shifting does not change their lengths.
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
