#pragma once
// Typed records the interface sends for render jobs and cut-editor drafts. Reading keeps only the
// members these records define (names matched exactly, else without regard to case); a member of
// the wrong type is an error. Writing follows each record's member order and omission rules.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "infrastructure/ffmpeg/captions/subtitle_style.h"
#include "infrastructure/ffmpeg/render/render_audio.h"
#include "infrastructure/ffmpeg/render/render_overlays.h"

namespace brisklet::app {

struct RemovalIntervalInput {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  bool operator==(const RemovalIntervalInput&) const = default;
};

struct FocusKeyframeInput {
  int64_t AtMs = 0;
  double X = 0;
  std::string Transition;  // omitted when empty
  bool operator==(const FocusKeyframeInput&) const = default;
};

// {atMs, layout, x?, x2?}: the picture's layout from atMs (range time) until the next entry.
struct LayoutInput {
  int64_t AtMs = 0;
  std::string Layout;
  std::optional<double> X, X2;
  bool operator==(const LayoutInput&) const = default;
};

struct SubtitleCueInput {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  std::string Text;
  bool operator==(const SubtitleCueInput&) const = default;
};

struct CutRangeInput {
  int64_t StartMs = 0;
  int64_t EndMs = 0;
  bool BurnSubtitles = false;
  std::string CutEffectStart;
  std::string CutEffectEnd;
  std::vector<RemovalIntervalInput> RemovalIntervals;
  std::vector<FocusKeyframeInput> FocusKeyframes;
  std::vector<LayoutInput> Layouts;
  std::vector<SubtitleCueInput> SubtitleCues;
  std::optional<ffmpeg::CutDraftSubtitleStyle> SubtitleStyle;
  bool MirrorHorizontal = false;
  std::vector<ffmpeg::ImageOverlayInput> ImageOverlays;
  std::vector<ffmpeg::VideoOverlayInput> VideoOverlays;
  std::string ContextTitle, Description;  // what the user called the cut; names its clips in the gallery
};

struct StartCutJobInput {
  std::string HistoryRecordID;
  std::string SourceFilePath;
  std::vector<std::string> Platforms;
  std::vector<CutRangeInput> Ranges;
  std::optional<ffmpeg::CutDraftSubtitleStyle> SubtitleStyle;
  std::string BgAudioPath;
  double BgAudioVolume = 0;
  int64_t BgAudioOffsetMs = 0;
  std::vector<ffmpeg::AudioTrackInput> AudioTracks;
  std::string Loudness;              // "-14", "-16", "off"; empty: the user's "Even loudness" setting
  std::vector<std::string> Formats;  // output format names; none means the vertical 9:16 alone
};

struct CutDraftRow {
  std::string Start, End;
  std::string ContextTitle, Description;
  bool IsFavorite = false;
  std::optional<int64_t> Score;  // 0-100 from the suggester; absent in older drafts and manual cuts
  std::string Reason;            // why the suggester gave that score
  bool BurnSubtitles = false;
  std::string CutEffectStart, CutEffectEnd;
  bool MergedLabel = false;
  std::vector<RemovalIntervalInput> Removals;
  std::vector<FocusKeyframeInput> FocusKeyframes;
  std::vector<LayoutInput> Layouts;
  std::vector<SubtitleCueInput> SubtitleCues;
  std::optional<ffmpeg::CutDraftSubtitleStyle> SubtitleStyle;
  int64_t RenderCount = 0;
  bool MirrorHorizontal = false;
  std::vector<ffmpeg::ImageOverlayInput> ImageOverlays;
  std::vector<ffmpeg::VideoOverlayInput> VideoOverlays;
};

struct CutDraftPayload {
  int64_t SchemaVersion = 0;
  std::string UpdatedAt;
  std::string HistoryRecordID;
  std::vector<std::string> SelectedPlatforms;
  std::vector<std::string> OpenedDraftKeys;
  std::vector<CutDraftRow> CutRows;
  std::string BgAudioPath;
  double BgAudioVolume = 0;
  int64_t BgAudioOffsetMs = 0;
  std::vector<ffmpeg::AudioTrackInput> AudioTracks;
  ffmpeg::CutDraftSubtitleStyle SubtitleStyle;
  std::vector<std::string> SelectedFormats;  // omitted when empty (the vertical format alone)
};

Result<StartCutJobInput> ParseStartCutJobInput(const nlohmann::json& j);
Result<CutDraftPayload> ParseCutDraftPayload(const nlohmann::json& j);

nlohmann::ordered_json CutRangeInputJSON(const CutRangeInput& r);
nlohmann::ordered_json StartCutJobInputJSON(const StartCutJobInput& in);
nlohmann::ordered_json CutDraftPayloadJSON(const CutDraftPayload& p);

}  // namespace brisklet::app
