// GetSubtitleCues: the editor's cues of one cut range, built from the stored word timings.
#include <string>
#include <vector>

#include "app/settings/methods.h"
#include "base/json_fields.h"
#include "base/log.h"
#include "infrastructure/ffmpeg/captions/subtitle_style.h"
#include "infrastructure/ffmpeg/subtitle/cue_builder.h"
#include "net/bind.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

using bridge::json;

struct GetSubtitleCuesInput {
  std::string HistoryID;
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  std::string StyleJSON;
  std::vector<subtitle::RemovalInterval> Removals;
  int64_t ManualOffsetMs = 0;
};

// Member names match exactly, else without regard to case.
constexpr std::string_view kErrorFormat = "{key} must be {want}";
constexpr std::string_view kMillis = "a number of milliseconds";  // fractions are rounded

Result<GetSubtitleCuesInput> parseInput(const json* request) {
  if (request == nullptr || !request->is_object()) return Fail("expected a cue request object");
  jsonfield::Reader r(*request, kErrorFormat, jsonfield::Names::AnyCase);
  GetSubtitleCuesInput in;
  // Read in this order so that a wrong time is reported before a wrong text.
  in.StartMs = r.RoundedInteger("startMs", kMillis);
  in.EndMs = r.RoundedInteger("endMs", kMillis);
  in.ManualOffsetMs = r.RoundedInteger("manualOffsetMs", kMillis);
  in.HistoryID = r.String("historyId");
  in.StyleJSON = r.String("styleJson");
  const json* list = r.List("removals");
  if (auto st = r.Done(); !st) return std::unexpected(st.error());
  if (list == nullptr) return in;
  for (const json& item : *list) {
    if (!item.is_object()) return Fail("removals must hold {startMs, endMs} objects");
    jsonfield::Reader ir(item, kErrorFormat, jsonfield::Names::AnyCase);
    const int64_t start = ir.RoundedInteger("startMs", kMillis);
    const int64_t end = ir.RoundedInteger("endMs", kMillis);
    if (auto st = ir.Done(); !st) return std::unexpected(st.error());
    in.Removals.push_back({start, end});
  }
  return in;
}

// The style block of a JSON text in the configuration's subtitle-style form, read by the
// configuration decoder itself so both accept exactly the same members.
Result<config::SubtitleStyleConfig> parseStyleBlock(const std::string& styleJSON) {
  try {
    [[maybe_unused]] json parsed = json::parse(styleJSON);
  } catch (const json::exception& e) {
    std::string what = e.what();
    if (!what.empty() && what.front() == '[') {
      auto close = what.find("] ");
      if (close != std::string::npos) what.erase(0, close + 2);
    }
    return Fail(what);
  }
  auto cfg = config::DecodeConfig("{\"subtitle_style\":" + styleJSON + "}");
  if (!cfg) return std::unexpected(cfg.error());
  return cfg->SubtitleStyle;
}

Result<bridge::ojson> getSubtitleCues(const Services& s, const json* request) {
  if (!s.history) return Fail("get subtitle cues: history not available");
  auto input = parseInput(request);
  if (!input) return FailWrap("get subtitle cues", input.error());
  const std::string id = text::TrimmedUnicode(input->HistoryID);
  if (id.empty()) return Fail("get subtitle cues: empty history id");

  auto record = s.history->Get(Context::Background(), id);
  if (!record) return FailWrap("get subtitle cues", record.error());

  config::Config cfg;
  if (s.loadConfig) {
    auto loaded = s.loadConfig();
    if (loaded) {
      cfg = *loaded;
    } else {
      log::Printf("get subtitle cues: load config: {}", loaded.error().Text());
    }
  }

  config::SubtitleStyleConfig block = cfg.SubtitleStyle;
  if (!text::TrimUnicodeSpace(input->StyleJSON).empty()) {
    auto parsed = parseStyleBlock(input->StyleJSON);
    if (!parsed) return FailWrap("get subtitle cues: invalid style JSON", parsed.error());
    block = *parsed;
  }
  const ffmpeg::SubtitleStyle style = ffmpeg::SubtitleStyleFromConfig(cfg.FcMatchPath, block);

  std::vector<subtitle::RemovalInterval> removals;
  for (const auto& r : input->Removals) {
    if (r.StartMs < r.EndMs) removals.push_back(r);
  }
  auto cues =
      subtitle::buildCuesForRange(*record, input->StartMs, input->EndMs, removals, input->ManualOffsetMs, style);
  if (!cues) {
    if (Is(cues.error(), subtitle::errTranscriptPredatesTiming)) return FailWrap("NEEDS_RETRANSCRIBE", cues.error());
    return FailWrap("get subtitle cues", cues.error());
  }

  bridge::ojson out = bridge::ojson::array();  // an empty list is a valid answer
  for (const auto& c : *cues) {
    bridge::ojson view = bridge::ojson::object();
    view["startMs"] = c.StartMs;
    view["endMs"] = c.EndMs;
    view["text"] = c.Text;
    out.push_back(std::move(view));
  }
  return out;
}

}  // namespace

void RegisterSubtitleMethods(App& app, bridge::MethodTable& table) {
  // A missing request is refused with the same text as a malformed one.
  bridge::Bind(table, "GetSubtitleCues",
               [&s = app.services()](const json* request) { return getSubtitleCues(s, request); });
  RegisterCaptionLayoutMethods(app, table);
}

}  // namespace brisklet::app
