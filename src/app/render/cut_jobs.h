#pragma once
// Render jobs: a request of cuts for one source video and several platforms becomes ranges with
// their options and captions, one job folder, and one splitter run per platform, all in the
// background with progress, completion and cancellation events.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/app.h"
#include "app/render/cut_inputs.h"
#include "config/config.h"
#include "domain/entity/output_format.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/ffmpeg/invocation/render_records.h"

namespace brisklet::app {

// One platform's outcome.
struct CutJobResult {
  std::string Platform;
  std::string OutputDir;
  std::vector<std::string> Files;
  std::string Error;
  bool Success = false;
  std::vector<std::string> SubtitleFiles{};                             // ".srt" and ".vtt" beside the clips
  std::string Format = std::string(entity::kDefaultOutputFormat.Name);  // the output format's name
  std::map<std::string, cuthistory::ClipLoudness> Loudness{};           // by clip file, measured on the clip
};

// Measures every delivered clip's loudness once (the platforms' clips of one range are the same
// file content, so the first platform's figures serve the others) and fills each result's map.
// A clip that cannot be measured is logged and left out.
void measureClipLoudness(const ContextPtr& ctx, const std::string& ffmpegBin, std::vector<CutJobResult>& results);

// Starts the job in the background and returns its id ("job-" + 16 hex digits).
Result<std::string> StartCutJob(App& app, const StartCutJobInput& in);
// Cancels a registered job; "cut job <id> not found or already finished" otherwise.
Status CancelCutJob(App& app, const std::string& jobID);

// --- pieces of the job, exposed for tests ---
std::string newCutJobID();

// The loudness a job's clips are evened to: the request's "loudness" when given, else the
// user's "Even loudness" setting (-14 LUFS when unset); nothing for "off".
std::optional<double> jobLoudnessTarget(const StartCutJobInput& in, const config::Config& cfg);
// "instagram" -> "ig", "youtube_shorts" -> "yts", "tiktok" -> "tt" (trimmed, any case).
Result<std::string> platformPrefix(const std::string& platform);
std::vector<ffmpeg::FocusKeyframe> convertFocusKeyframes(const std::vector<FocusKeyframeInput>& in);
ffmpeg::CutOutputOptions mergeCutOutForRange(const ffmpeg::CutOutputOptions& job, const CutRangeInput& r);
// Usable ranges in request order and, parallel to them, each range's own caption style.
std::pair<std::vector<ffmpeg::TimeRange>, std::vector<std::optional<ffmpeg::CutDraftSubtitleStyle>>> buildSplitRanges(
    const std::vector<CutRangeInput>& ranges, const ffmpeg::CutOutputOptions& opts);
// Each clip file's label: the titles of the usable ranges in request order, one per clip (the
// splitter writes one clip per range, in order); nothing when the counts disagree.
std::map<std::string, cuthistory::ClipLabel> clipLabels(const std::vector<CutRangeInput>& ranges,
                                                        const std::vector<std::string>& files);
// The configured output folder, else the default one, else the source's own folder.
std::string resolveCutsParentDir(const std::string& sourcePath, const config::Config& cfg);
// The folder of one platform's clips in one format: "<job>/<platform>" for the vertical format,
// "<job>/<format folder>/<platform>" for the others.
std::string formatPlatformDir(const std::string& jobDir, const entity::OutputFormat& format,
                              const std::string& platform);
// The "cut:job:done" results member.
bridge::ojson cutJobResultsJSON(const std::vector<CutJobResult>& results);

}  // namespace brisklet::app
