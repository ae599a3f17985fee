// GetSubtitleCues: the editor's cues of one cut range, built from the stored word timings.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/settings/methods.h"
#include "infrastructure/ffmpeg/captions/subtitle_style.h"
#include "base/text.h"
#include "base/log.h"
#include "usecase/subtitle/cue_builder.h"

namespace brisklet::desktopapp {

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

// Member of obj whose name matches key without regard to letter case (an exact match wins).
const json* member(const json& obj, const std::string& key) {
  if (auto it = obj.find(key); it != obj.end()) return &*it;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const std::string& k = it.key();
    if (text::EqualFoldAscii(k, key)) return &*it;
  }
  return nullptr;
}

// Milliseconds from a JSON number; the interface may send fractions, which are rounded.
Result<int64_t> millis(const json& obj, const std::string& key) {
  const json* v = member(obj, key);
  if (v == nullptr || v->is_null()) return 0;
  if (v->is_number_integer()) return v->get<int64_t>();
  if (v->is_number_float()) {
    double d = v->get<double>();
    if (std::isfinite(d) && std::fabs(d) < 9e18) return static_cast<int64_t>(std::llround(d));
  }
  return Failf("{} must be a number of milliseconds", key);
}

Result<std::string> text(const json& obj, const std::string& key) {
  const json* v = member(obj, key);
  if (v == nullptr || v->is_null()) return std::string();
  if (!v->is_string()) return Failf("{} must be a string", key);
  return v->get<std::string>();
}

Result<GetSubtitleCuesInput> parseInput(const json& args) {
  if (!args.is_array() || args.empty() || !args[0].is_object()) return Fail("expected a cue request object");
  const json& obj = args[0];
  GetSubtitleCuesInput in;
  auto id = text(obj, "historyId");
  auto start = millis(obj, "startMs");
  auto end = millis(obj, "endMs");
  auto style = text(obj, "styleJson");
  auto offset = millis(obj, "manualOffsetMs");
  for (auto* r : {&start, &end, &offset}) {
    if (!*r) return std::unexpected(r->error());
  }
  if (!id) return std::unexpected(id.error());
  if (!style) return std::unexpected(style.error());
  in.HistoryID = *id;
  in.StartMs = *start;
  in.EndMs = *end;
  in.StyleJSON = *style;
  in.ManualOffsetMs = *offset;
  if (const json* list = member(obj, "removals"); list != nullptr && !list->is_null()) {
    if (!list->is_array()) return Fail("removals must be a list");
    for (const json& r : *list) {
      if (!r.is_object()) return Fail("removals must hold {startMs, endMs} objects");
      auto rs = millis(r, "startMs");
      auto re = millis(r, "endMs");
      if (!rs) return std::unexpected(rs.error());
      if (!re) return std::unexpected(re.error());
      in.Removals.push_back({*rs, *re});
    }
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

Result<bridge::ojson> getSubtitleCues(App& app, const json& args) {
  if (!app.history) return Fail("get subtitle cues: history not available");
  auto input = parseInput(args);
  if (!input) return FailWrap("get subtitle cues", input.error());
  const std::string id = text::TrimmedUnicode(input->HistoryID);
  if (id.empty()) return Fail("get subtitle cues: empty history id");

  auto record = app.history->Get(app.BackgroundContext(), id);
  if (!record) return FailWrap("get subtitle cues", record.error());

  config::Config cfg;
  if (app.loadConfig) {
    auto loaded = app.loadConfig();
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
  auto cues = subtitle::buildCuesForRange(*record, input->StartMs, input->EndMs, removals, input->ManualOffsetMs, style);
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
  table.Register("GetSubtitleCues", [&app](const json& args) { return getSubtitleCues(app, args); });
}

}  // namespace brisklet::desktopapp
