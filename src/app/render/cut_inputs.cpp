/*
 * Converts the interface's JSON for cut jobs and drafts into typed records and back into ordered
 * JSON. Each member is read through a fresh jsonfield::Reader that matches names without regard to
 * case. A member of the wrong type, a refused layout or a bad list item throws InputError. guarded
 * turns that error, and nlohmann's own exceptions, into a failed Result at the two Parse entry
 * points, so a request is either read whole or refused. Writing builds each record member by
 * member with per-list helpers, leaving out most members at their defaults while a few are always
 * written.
 */
#include "app/render/cut_inputs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/json_fields.h"
#include "infrastructure/ffmpeg/render/render_layouts.h"

namespace brisklet::app {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Raised while reading one request and turned into an Error at the entry points.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Member names match exactly, else without regard to case; type errors read "startMs: expected an integer".
constexpr std::string_view kErrorFormat = "{key}: expected {want}";

// Builds text such as "platforms: expected a list of strings" from kErrorFormat and throws it; it
// never returns.
[[noreturn]] void fail(std::string_view key, std::string_view want) {
  throw InputError(jsonfield::TypeErrorText(kErrorFormat, key, want));
}

// A null result means the member is absent. style and optionalNum use that to leave their value
// unset instead of reading a default.
const json* field(const json& obj, std::string_view key) {
  return jsonfield::Find(obj, key, jsonfield::Names::AnyCase);
}

// what names the member in the error text, for example "range: expected an object".
void requireObject(const json& j, std::string_view what) {
  if (!j.is_object()) fail(what, "an object");
}

// A new Reader for each member read, so Done reports only the error from that one key.
jsonfield::Reader reader(const json& o) { return {o, kErrorFormat, jsonfield::Names::AnyCase}; }

// value, unless reading it found a member of the wrong type: that ends the reading of the request.
template <typename T>
T checked(const jsonfield::Reader& r, T value) {
  // The value argument is evaluated before this body runs, so Done already reflects that read.
  if (auto st = r.Done(); !st) throw InputError(st.error().Text());
  return value;
}

std::string str(const json& o, std::string_view key) {
  auto r = reader(o);
  return checked(r, r.String(key));
}

double num(const json& o, std::string_view key) {
  auto r = reader(o);
  return checked(r, r.Number(key));
}

// Whole milliseconds; the interface may send fractions, which are rounded.
int64_t integer(const json& o, std::string_view key) {
  auto r = reader(o);
  return checked(r, r.RoundedInteger(key));
}

bool boolean(const json& o, std::string_view key) {
  auto r = reader(o);
  return checked(r, r.Bool(key));
}

// An absent list gives an empty vector. Each item goes through each, whose throw ends the whole
// request, not just this list.
template <typename T, typename F>
std::vector<T> list(const json& o, std::string_view key, F each) {
  std::vector<T> out;
  auto r = reader(o);
  const json* v = checked(r, r.List(key));
  if (!v) return out;
  for (const json& item : *v) out.push_back(each(item));
  return out;
}

std::vector<std::string> strings(const json& o, std::string_view key) {
  return list<std::string>(o, key, [&](const json& item) {
    // One non-string item refuses the whole member, and the message names the list rather than the
    // item.
    if (!item.is_string()) fail(key, "a list of strings");
    return item.get<std::string>();
  });
}

// Absent gives nullopt and a non-object is refused. An object is converted by the style type's own
// from_json, whose json exceptions guarded also catches.
std::optional<ffmpeg::CutDraftSubtitleStyle> style(const json& o, std::string_view key) {
  const json* v = field(o, key);
  if (!v) return std::nullopt;
  requireObject(*v, key);
  return v->get<ffmpeg::CutDraftSubtitleStyle>();
}

template <typename T>
std::vector<T> objects(const json& o, std::string_view key) {
  return list<T>(o, key, [&](const json& item) {
    requireObject(item, key);
    return item.get<T>();
  });
}

// Only the object shape and integer types are checked here; the order of start and end is not.
RemovalIntervalInput removal(const json& j) {
  requireObject(j, "removal");
  return {integer(j, "startMs"), integer(j, "endMs")};
}

// A missing transition reads as whatever str gives for an absent key; keyframesJSON leaves out an
// empty one when writing.
FocusKeyframeInput keyframe(const json& j) {
  requireObject(j, "focusKeyframe");
  return {integer(j, "atMs"), num(j, "x"), str(j, "transition")};
}

// Presence is checked first, so an absent x stays nullopt instead of taking the value num would
// read for it.
std::optional<double> optionalNum(const json& o, std::string_view key) {
  if (!field(o, key)) return std::nullopt;
  return num(o, key);
}

// A layout entry; an unknown name, a negative time or a fraction outside 0..1 is refused here,
// so neither a draft nor a job keeps one.
LayoutInput layout(const json& j) {
  requireObject(j, "layout");
  LayoutInput l{integer(j, "atMs"), str(j, "layout"), optionalNum(j, "x"), optionalNum(j, "x2")};
  // The 0.5 fallbacks feed only the check. The returned LayoutInput keeps nullopt, so layoutsJSON
  // later leaves those members out.
  const ffmpeg::LayoutEntry e{l.AtMs, l.Layout, l.X.value_or(0.5), l.X2.value_or(0.5)};
  // "layouts" prefixes the error text for entries in either a range or a draft row.
  if (auto st = ffmpeg::CheckLayoutEntry("layouts", e); !st) throw InputError(st.error().Text());
  return l;
}

SubtitleCueInput cue(const json& j) {
  requireObject(j, "subtitleCue");
  return {integer(j, "startMs"), integer(j, "endMs"), str(j, "text")};
}

// Reads every CutRangeInput member in declaration order; when several members are bad, the first
// one read is the one reported.
CutRangeInput rangeInput(const json& j) {
  requireObject(j, "range");
  CutRangeInput r;
  r.StartMs = integer(j, "startMs");
  r.EndMs = integer(j, "endMs");
  r.BurnSubtitles = boolean(j, "burnSubtitles");
  r.CutEffectStart = str(j, "cutEffectStart");
  r.CutEffectEnd = str(j, "cutEffectEnd");
  r.RemovalIntervals = list<RemovalIntervalInput>(j, "removalIntervals", removal);
  r.FocusKeyframes = list<FocusKeyframeInput>(j, "focusKeyframes", keyframe);
  r.Layouts = list<LayoutInput>(j, "layouts", layout);
  r.SubtitleCues = list<SubtitleCueInput>(j, "subtitleCues", cue);
  r.SubtitleStyle = style(j, "subtitleStyle");
  r.MirrorHorizontal = boolean(j, "mirrorHorizontal");
  r.ImageOverlays = objects<ffmpeg::ImageOverlayInput>(j, "imageOverlays");
  r.VideoOverlays = objects<ffmpeg::VideoOverlayInput>(j, "videoOverlays");
  r.ContextTitle = str(j, "contextTitle");
  r.Description = str(j, "description");
  return r;
}

// Reads a draft row, which keeps start and end as strings rather than milliseconds, plus
// draft-only members such as score and renderCount.
CutDraftRow draftRow(const json& j) {
  requireObject(j, "cutRow");
  CutDraftRow r;
  r.Start = str(j, "start");
  r.End = str(j, "end");
  r.ContextTitle = str(j, "contextTitle");
  r.Description = str(j, "description");
  r.IsFavorite = boolean(j, "isFavorite");
  // score bypasses the Reader: it is found only under the exact lower-case name, and a non-number
  // is ignored instead of refused. The value is rounded and clamped, so 87.6 gives 88, 140 gives
  // 100 and −3 gives 0.
  if (auto it = j.find("score"); it != j.end() && it->is_number()) {
    r.Score = std::clamp<int64_t>(std::llround(it->get<double>()), 0, 100);
  }
  r.Reason = str(j, "reason");
  r.BurnSubtitles = boolean(j, "burnSubtitles");
  r.CutEffectStart = str(j, "cutEffectStart");
  r.CutEffectEnd = str(j, "cutEffectEnd");
  r.MergedLabel = boolean(j, "mergedLabel");
  r.Removals = list<RemovalIntervalInput>(j, "removals", removal);
  r.FocusKeyframes = list<FocusKeyframeInput>(j, "focusKeyframes", keyframe);
  r.Layouts = list<LayoutInput>(j, "layouts", layout);
  r.SubtitleCues = list<SubtitleCueInput>(j, "subtitleCues", cue);
  r.SubtitleStyle = style(j, "subtitleStyle");
  // Rounded like every other integer member, so 2.5 becomes 3.
  r.RenderCount = integer(j, "renderCount");
  r.MirrorHorizontal = boolean(j, "mirrorHorizontal");
  r.ImageOverlays = objects<ffmpeg::ImageOverlayInput>(j, "imageOverlays");
  r.VideoOverlays = objects<ffmpeg::VideoOverlayInput>(j, "videoOverlays");
  return r;
}

// Catches only InputError and nlohmann json exceptions; any other exception passes through to the
// caller.
template <typename F>
Result<std::invoke_result_t<F>> guarded(F f) {
  try {
    return f();
  } catch (const InputError& e) {
    return Fail(e.what());
  } catch (const json::exception& e) {
    return Fail(e.what());
  }
}

// --- writing ---

ojson removalsJSON(const std::vector<RemovalIntervalInput>& v) {
  // Both bounds are always written, even when zero.
  ojson a = ojson::array();
  for (const auto& r : v) a.push_back(ojson{{"startMs", r.StartMs}, {"endMs", r.EndMs}});
  return a;
}

ojson keyframesJSON(const std::vector<FocusKeyframeInput>& v) {
  ojson a = ojson::array();
  for (const auto& k : v) {
    ojson o = ojson{{"atMs", k.AtMs}, {"x", k.X}};
    // An empty transition is left out, so reading back gives the same empty string.
    if (!k.Transition.empty()) o["transition"] = k.Transition;
    a.push_back(std::move(o));
  }
  return a;
}

ojson layoutsJSON(const std::vector<LayoutInput>& v) {
  ojson a = ojson::array();
  for (const auto& l : v) {
    ojson o = ojson{{"atMs", l.AtMs}, {"layout", l.Layout}};
    // x and x2 are written only when present, which keeps a layout read without them identical
    // after a round trip.
    if (l.X) o["x"] = *l.X;
    if (l.X2) o["x2"] = *l.X2;
    a.push_back(std::move(o));
  }
  return a;
}

ojson cuesJSON(const std::vector<SubtitleCueInput>& v) {
  ojson a = ojson::array();
  // All three members are always written.
  for (const auto& c : v) a.push_back(ojson{{"startMs", c.StartMs}, {"endMs", c.EndMs}, {"text", c.Text}});
  return a;
}

ojson imageOverlaysJSON(const std::vector<ffmpeg::ImageOverlayInput>& v) {
  ojson a = ojson::array();
  for (const auto& o : v) {
    // Every overlay member is written, with no omission at defaults.
    a.push_back(ojson{{"id", o.ID},
                      {"filePath", o.FilePath},
                      {"x", o.X},
                      {"y", o.Y},
                      {"width", o.Width},
                      {"height", o.Height},
                      {"startMs", o.StartMs},
                      {"durationMs", o.DurationMs},
                      {"effectIn", o.EffectIn},
                      {"effectOut", o.EffectOut},
                      {"zIndex", o.ZIndex},
                      {"opacity", o.Opacity}});
  }
  return a;
}

ojson videoOverlaysJSON(const std::vector<ffmpeg::VideoOverlayInput>& v) {
  ojson a = ojson::array();
  for (const auto& o : v) {
    a.push_back(ojson{{"id", o.ID},
                      {"filePath", o.FilePath},
                      {"timelineStartMs", o.TimelineStartMs},
                      {"durationMs", o.DurationMs},
                      {"sourceOffsetMs", o.SourceOffsetMs},
                      {"x", o.X},
                      {"y", o.Y},
                      {"width", o.Width},
                      {"height", o.Height},
                      {"opacity", o.Opacity},
                      {"zIndex", o.ZIndex},
                      {"volume", o.Volume},
                      {"muteMain", o.MuteMain},
                      {"effectIn", o.EffectIn},
                      {"effectOut", o.EffectOut},
                      {"effectDurMs", o.EffectDurMs}});
  }
  return a;
}

// Every track member is always written.
ojson audioTracksJSON(const std::vector<ffmpeg::AudioTrackInput>& v) {
  ojson a = ojson::array();
  for (const auto& t : v) {
    a.push_back(ojson{{"id", t.ID},
                      {"path", t.Path},
                      {"volume", t.Volume},
                      {"fileOffsetMs", t.FileOffsetMs},
                      {"timelineStartMs", t.TimelineStartMs},
                      {"durationMs", t.DurationMs}});
  }
  return a;
}

// Delegates to the style type's to_json so the member names and order match its reader.
ojson styleJSON(const ffmpeg::CutDraftSubtitleStyle& s) {
  ojson j;
  to_json(j, s);
  return j;
}

// start, end, burnSubtitles, both cut effects and removals are always written; the other members
// appear only when set or non-default.
ojson draftRowJSON(const CutDraftRow& r) {
  ojson j = ojson::object();
  j["start"] = r.Start;
  j["end"] = r.End;
  if (!r.ContextTitle.empty()) j["contextTitle"] = r.ContextTitle;
  if (!r.Description.empty()) j["description"] = r.Description;
  if (r.IsFavorite) j["isFavorite"] = true;
  // Written whenever present, so a score of 0 still appears.
  if (r.Score) j["score"] = *r.Score;
  if (!r.Reason.empty()) j["reason"] = r.Reason;
  j["burnSubtitles"] = r.BurnSubtitles;
  j["cutEffectStart"] = r.CutEffectStart;
  j["cutEffectEnd"] = r.CutEffectEnd;
  if (r.MergedLabel) j["mergedLabel"] = true;
  j["removals"] = removalsJSON(r.Removals);
  if (!r.FocusKeyframes.empty()) j["focusKeyframes"] = keyframesJSON(r.FocusKeyframes);
  if (!r.Layouts.empty()) j["layouts"] = layoutsJSON(r.Layouts);
  if (!r.SubtitleCues.empty()) j["subtitleCues"] = cuesJSON(r.SubtitleCues);
  if (r.SubtitleStyle) j["subtitleStyle"] = styleJSON(*r.SubtitleStyle);
  // A zero render count is left out.
  if (r.RenderCount != 0) j["renderCount"] = r.RenderCount;
  if (r.MirrorHorizontal) j["mirrorHorizontal"] = true;
  if (!r.ImageOverlays.empty()) j["imageOverlays"] = imageOverlaysJSON(r.ImageOverlays);
  if (!r.VideoOverlays.empty()) j["videoOverlays"] = videoOverlaysJSON(r.VideoOverlays);
  if (!r.ContextTitle.empty()) j["contextTitle"] = r.ContextTitle;
  if (!r.Description.empty()) j["description"] = r.Description;
  return j;
}

}  // namespace

// The top level must be an object, and members are read in this order, so the first bad member
// read is the one reported.
Result<StartCutJobInput> ParseStartCutJobInput(const json& j) {
  return guarded([&] {
    requireObject(j, "cut job request");
    StartCutJobInput in;
    in.HistoryRecordID = str(j, "historyRecordId");
    in.SourceFilePath = str(j, "sourceFilePath");
    in.Platforms = strings(j, "platforms");
    in.Ranges = list<CutRangeInput>(j, "ranges", rangeInput);
    // The job-wide style stays nullopt when absent; callers can tell that apart from a default
    // style.
    in.SubtitleStyle = style(j, "subtitleStyle");
    in.BgAudioPath = str(j, "bgAudioPath");
    in.BgAudioVolume = num(j, "bgAudioVolume");
    in.BgAudioOffsetMs = integer(j, "bgAudioOffsetMs");
    in.AudioTracks = objects<ffmpeg::AudioTrackInput>(j, "audioTracks");
    in.Loudness = str(j, "loudness");
    in.Formats = strings(j, "formats");
    return in;
  });
}

// Draft members are read in this order and share the same case-insensitive matching and refusal
// rules as the job reader.
Result<CutDraftPayload> ParseCutDraftPayload(const json& j) {
  return guarded([&] {
    requireObject(j, "draft");
    CutDraftPayload p;
    p.SchemaVersion = integer(j, "schemaVersion");
    p.UpdatedAt = str(j, "updatedAt");
    p.HistoryRecordID = str(j, "historyRecordId");
    p.SelectedPlatforms = strings(j, "selectedPlatforms");
    p.OpenedDraftKeys = strings(j, "openedDraftKeys");
    p.CutRows = list<CutDraftRow>(j, "cutRows", draftRow);
    p.BgAudioPath = str(j, "bgAudioPath");
    p.BgAudioVolume = num(j, "bgAudioVolume");
    p.BgAudioOffsetMs = integer(j, "bgAudioOffsetMs");
    p.AudioTracks = objects<ffmpeg::AudioTrackInput>(j, "audioTracks");
    // The draft's style is not optional: when absent it stays default-constructed, and
    // CutDraftPayloadJSON always writes it.
    if (auto s = style(j, "subtitleStyle")) p.SubtitleStyle = *s;
    p.SelectedFormats = strings(j, "selectedFormats");
    return p;
  });
}

// startMs, endMs and burnSubtitles are always written; the other members appear only when
// non-empty or true.
ojson CutRangeInputJSON(const CutRangeInput& r) {
  ojson j = ojson::object();
  j["startMs"] = r.StartMs;
  j["endMs"] = r.EndMs;
  j["burnSubtitles"] = r.BurnSubtitles;
  if (!r.CutEffectStart.empty()) j["cutEffectStart"] = r.CutEffectStart;
  if (!r.CutEffectEnd.empty()) j["cutEffectEnd"] = r.CutEffectEnd;
  if (!r.RemovalIntervals.empty()) j["removalIntervals"] = removalsJSON(r.RemovalIntervals);
  if (!r.FocusKeyframes.empty()) j["focusKeyframes"] = keyframesJSON(r.FocusKeyframes);
  if (!r.Layouts.empty()) j["layouts"] = layoutsJSON(r.Layouts);
  if (!r.SubtitleCues.empty()) j["subtitleCues"] = cuesJSON(r.SubtitleCues);
  if (r.SubtitleStyle) j["subtitleStyle"] = styleJSON(*r.SubtitleStyle);
  if (r.MirrorHorizontal) j["mirrorHorizontal"] = true;
  if (!r.ImageOverlays.empty()) j["imageOverlays"] = imageOverlaysJSON(r.ImageOverlays);
  if (!r.VideoOverlays.empty()) j["videoOverlays"] = videoOverlaysJSON(r.VideoOverlays);
  return j;
}

// historyRecordId, sourceFilePath, platforms and ranges are always written, even when empty.
ojson StartCutJobInputJSON(const StartCutJobInput& in) {
  ojson j = ojson::object();
  j["historyRecordId"] = in.HistoryRecordID;
  j["sourceFilePath"] = in.SourceFilePath;
  j["platforms"] = in.Platforms;
  ojson ranges = ojson::array();
  for (const auto& r : in.Ranges) ranges.push_back(CutRangeInputJSON(r));
  j["ranges"] = std::move(ranges);
  if (in.SubtitleStyle) j["subtitleStyle"] = styleJSON(*in.SubtitleStyle);
  if (!in.BgAudioPath.empty()) j["bgAudioPath"] = in.BgAudioPath;
  // A zero volume or offset is left out, as are an empty loudness and empty formats.
  if (in.BgAudioVolume != 0) j["bgAudioVolume"] = in.BgAudioVolume;
  if (in.BgAudioOffsetMs != 0) j["bgAudioOffsetMs"] = in.BgAudioOffsetMs;
  if (!in.AudioTracks.empty()) j["audioTracks"] = audioTracksJSON(in.AudioTracks);
  if (!in.Loudness.empty()) j["loudness"] = in.Loudness;
  if (!in.Formats.empty()) j["formats"] = in.Formats;
  return j;
}

// schemaVersion, updatedAt, historyRecordId, selectedPlatforms, cutRows and subtitleStyle are
// always written; the rest only when non-empty or non-zero.
ojson CutDraftPayloadJSON(const CutDraftPayload& p) {
  ojson j = ojson::object();
  j["schemaVersion"] = p.SchemaVersion;
  j["updatedAt"] = p.UpdatedAt;
  j["historyRecordId"] = p.HistoryRecordID;
  j["selectedPlatforms"] = p.SelectedPlatforms;
  if (!p.OpenedDraftKeys.empty()) j["openedDraftKeys"] = p.OpenedDraftKeys;
  ojson rows = ojson::array();
  for (const auto& r : p.CutRows) rows.push_back(draftRowJSON(r));
  j["cutRows"] = std::move(rows);
  if (!p.BgAudioPath.empty()) j["bgAudioPath"] = p.BgAudioPath;
  if (p.BgAudioVolume != 0) j["bgAudioVolume"] = p.BgAudioVolume;
  if (p.BgAudioOffsetMs != 0) j["bgAudioOffsetMs"] = p.BgAudioOffsetMs;
  if (!p.AudioTracks.empty()) j["audioTracks"] = audioTracksJSON(p.AudioTracks);
  j["subtitleStyle"] = styleJSON(p.SubtitleStyle);
  if (!p.SelectedFormats.empty()) j["selectedFormats"] = p.SelectedFormats;
  return j;
}

}  // namespace brisklet::app
