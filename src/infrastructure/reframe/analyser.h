#pragma once
// A focus proposal for a range of a source: samples the range on the grid (reusing cached
// samples), finds faces and cuts, and builds the keyframes. Cancelled with its context.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "base/context.h"
#include "base/error.h"
#include "infrastructure/reframe/face_detector.h"
#include "infrastructure/reframe/proposal.h"
#include "infrastructure/reframe/sample_cache.h"

namespace brisklet::reframe {

struct AnalysisRequest {
  std::string sourcePath;  // absolute path of a local file
  int64_t startMs = 0;
  int64_t endMs = 0;
  std::vector<SpeechSpan> speech;  // source time
};

// Called with 0..100 as samples arrive (on the analysing thread).
using ProgressFn = std::function<void(int percent)>;

struct AnalysisSettings {
  DetectorSettings detector;
  std::filesystem::path cascadeDir;  // empty: where opencv-data installs them
};

// What one grey frame gives: faces (with their mouth patches), block means and histogram.
// With the sample before it (previous) that had faces and no cut since, faces are first looked
// for near those (much cheaper); the whole frame is searched when wholeFrame is set, without
// such a sample, or when nothing is found near them.
FrameSample SampleFrame(const cv::Mat& gray, int64_t atMs, FaceDetector& detector,
                        const FrameSample* previous = nullptr, bool wholeFrame = true);

// The grid times of [startMs, endMs).
std::vector<int64_t> GridTimes(int64_t startMs, int64_t endMs);

class Analyser {
 public:
  // cfgPath: the machine file (ffmpeg_path, ffprobe_path). cache may be shared between analysers.
  Analyser(std::filesystem::path cfgPath, std::shared_ptr<SampleCache> cache, AnalysisSettings settings = {});

  Result<Proposal> Propose(const ContextPtr& ctx, const AnalysisRequest& req, const ProgressFn& progress = {}) const;

  // The samples of the range (cached or decoded now); for Propose and the benchmarks.
  Result<std::vector<FrameSample>> Samples(const ContextPtr& ctx, const SourceKey& key, VideoSize size, int64_t startMs,
                                           int64_t endMs, const ProgressFn& progress) const;

 private:
  std::filesystem::path cfgPath_;
  std::shared_ptr<SampleCache> cache_;
  AnalysisSettings settings_;
};

}  // namespace brisklet::reframe
