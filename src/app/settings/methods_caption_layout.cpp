// GetCaptionLayout: where the render puts every word of word-by-word captions and when each is
// lit, so the editor's preview draws the same screens the clip will show.
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/settings/methods.h"
#include "base/log.h"
#include "infrastructure/ffmpeg/captions/fonts.h"
#include "infrastructure/ffmpeg/captions/subtitle_style.h"
#include "infrastructure/ffmpeg/subtitle/cue_builder.h"
#include "infrastructure/ffmpeg/wordcaptions/word_layout.h"
#include "net/bind.h"
#include "text/text.h"

namespace brisklet::app {

namespace {

using bridge::json;
using bridge::ojson;

struct LayoutInput {
  std::string historyId;
  int64_t startMs = 0;
  int64_t endMs = 0;
  int64_t manualOffsetMs = 0;  // the offset the cues were built with (GetSubtitleCues)
  std::vector<subtitle::RemovalInterval> removals;
  std::vector<ffmpeg::SubtitleCue> cues;
  ffmpeg::CutDraftSubtitleStyle style;
};

// Reads a number field rounded to whole milliseconds, so 1234.6 becomes 1235; a missing or
// non-numeric field gives 0.
int64_t millis(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return 0;
  return static_cast<int64_t>(std::llround(it->get<double>()));
}

Result<LayoutInput> parseLayoutInput(const json* request) {
  if (request == nullptr || !request->is_object()) return Fail("expected a caption layout request object");
  // Style conversion and field access may throw json exceptions; they are turned into one
  // invalid-request error.
  try {
    LayoutInput in;
    in.historyId = text::TrimmedUnicode(request->value("historyId", std::string()));
    in.startMs = millis(*request, "startMs");
    in.endMs = millis(*request, "endMs");
    in.manualOffsetMs = millis(*request, "manualOffsetMs");
    if (auto it = request->find("style"); it != request->end() && it->is_object())
      in.style = it->get<ffmpeg::CutDraftSubtitleStyle>();
    for (const json& r : request->value("removals", json::array()))
      in.removals.push_back({millis(r, "startMs"), millis(r, "endMs")});
    for (const json& c : request->value("cues", json::array())) {
      ffmpeg::SubtitleCue cue;
      cue.StartMs = millis(c, "startMs");
      cue.EndMs = millis(c, "endMs");
      cue.Text = c.value("text", std::string());
      // Cues whose end is not after their start are dropped silently, so a cue from 2000 to 2000
      // never reaches the layout.
      if (cue.StartMs < cue.EndMs) in.cues.push_back(std::move(cue));
    }
    return in;
  } catch (const json::exception& e) {
    return Fail(fmt::format("invalid caption layout request: {}", e.what()));
  }
}

ojson boxView(const wordcaptions::LineBox& b) { return ojson{{"x", b.X}, {"y", b.Y}, {"w", b.W}, {"h", b.H}}; }

ojson screenView(const wordcaptions::CaptionScreen& s) {
  ojson v = ojson::object();
  v["startMs"] = s.StartMs;
  v["endMs"] = s.EndMs;
  v["fontSize"] = s.FontSize;
  v["ascent"] = s.Extent.Ascent;
  v["descent"] = s.Extent.Descent;
  v["boxRadius"] = s.BoxRadius;
  ojson lines = ojson::array();
  for (const auto& b : s.Lines) lines.push_back(boxView(b));
  v["lines"] = std::move(lines);
  ojson words = ojson::array();
  for (const auto& p : s.Words) {
    words.push_back(ojson{{"text", p.Word.Text},
                          {"x", p.X},
                          {"baseline", p.Baseline},
                          {"width", p.Width},
                          {"activeFromMs", p.Word.ActiveFromMs},
                          {"activeToMs", p.Word.ActiveToMs},
                          {"popX", p.PopX},
                          {"popSize", p.PopSize},
                          {"box", boxView(p.Box)},
                          {"popBox", boxView(p.PopBox)}});
  }
  v["words"] = std::move(words);
  return v;
}

// Resolves the caption style the way the render job does, then plans word-by-word screens with the
// font's metrics.
Result<ojson> getCaptionLayout(const Services& s, const json* request) {
  auto input = parseLayoutInput(request);
  if (!input) return FailWrap("get caption layout", input.error());
  config::Config cfg;
  // A config that fails to load is logged and a default-constructed config is used, so the preview
  // still answers.
  if (s.loadConfig) {
    auto loaded = s.loadConfig();
    if (loaded) {
      cfg = *loaded;
    } else {
      log::Printf("get caption layout: load config: {}", loaded.error().Text());
    }
  }
  // The same style the render job builds for this cut.
  ffmpeg::SubtitleStyle base = ffmpeg::SubtitleStyleFromConfig(cfg.FcMatchPath, cfg.SubtitleStyle);
  // The draft's style overrides the configured base, and the result is sanitised before the font
  // is resolved.
  ffmpeg::SubtitleStyle style =
      ffmpeg::sanitizeStyle(ffmpeg::cutDraftStyleToFFmpegStyle(cfg.FcMatchPath, input->style, base));
  // A custom font found in the fonts folder replaces the style's font file; an empty lookup keeps
  // the one it had.
  if (std::string f = ffmpeg::resolveCustomFontPath(cfg.FontsDir, style.FontFamily); !f.empty()) style.FontFile = f;

  ojson out = ojson::object();
  out["mode"] = ffmpeg::normalizeCaptionMode(style.CaptionMode);
  out["frameWidth"] = wordcaptions::kFrameWidth;
  out["frameHeight"] = wordcaptions::kFrameHeight;
  out["screens"] = ojson::array();
  // Classic mode or an empty cue list answers with the frame size and no screens, before any
  // history lookup or font loading.
  if (out["mode"] == "classic" || input->cues.empty()) return out;

  // Word timings are attached only with a history store, an id and a loaded record; a failed
  // lookup is only logged and the layout continues.
  if (s.history && !input->historyId.empty()) {
    auto record = s.history->Get(Context::Background(), input->historyId);
    // The words are cut from the record with the same range, removals and manual offset as the
    // cues.
    if (record) {
      // The words move with the cues they belong to.
      wordcaptions::AttachWordTimings(input->cues, subtitle::ClipWordsForRange(*record, input->startMs, input->endMs,
                                                                               input->removals, input->manualOffsetMs));
    } else {
      log::Printf("get caption layout: {}; words share their cue's time", record.error().Text());
    }
  }
  const std::string fontFile = wordcaptions::StyleFontFile(style);
  // A style without a font file cannot be measured, so this is an error rather than an empty
  // layout.
  if (fontFile.empty()) return Fail("get caption layout: no font file for the caption style");
  // Glyph metrics for the font file come from Shared, and PlanScreens measures every word with
  // them.
  auto metrics = wordcaptions::GlyphMetrics::Shared(fontFile);
  if (!metrics) return FailWrap("get caption layout", metrics.error());
  // Each planned screen becomes one JSON entry in order, with its line boxes and per-word
  // positions, lit times and pop geometry.
  for (const auto& screen : wordcaptions::PlanScreens(input->cues, style, **metrics)) {
    out["screens"].push_back(screenView(screen));
  }
  return out;
}

}  // namespace

void RegisterCaptionLayoutMethods(App& app, bridge::MethodTable& table) {
  // The lambda captures the App's services by reference, so they must outlive the method table.
  bridge::Bind(table, "GetCaptionLayout",
               [&s = app.services()](const json* request) { return getCaptionLayout(s, request); });
}

}  // namespace brisklet::app
