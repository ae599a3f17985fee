/*
 * Analyses a time range of a source video for reframing. Samples returns one FrameSample per grid
 * time: it reuses cached samples and decodes each run of missing times, while a second thread
 * measures each frame and detects faces. Propose checks the request and gets the frame size from
 * the cache or a probe. It then takes the samples, locates each shot change by decoding the frames
 * around it, and passes everything to ProposeFromSamples.
 */
#include "infrastructure/reframe/analyser.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "base/path_text.h"
#include "infrastructure/ffmpeg/media/media_tools.h"
#include "infrastructure/reframe/frame_queue.h"
#include "infrastructure/reframe/geometry.h"
#include "infrastructure/reframe/layouts.h"
#include "infrastructure/reframe/shots.h"

namespace brisklet::reframe {

namespace {

// Decoded frames waiting for detection (about 0.2 MB each at the sample size).
constexpr size_t kQueuedFrames = 16;
// Every this many samples (2 s) the whole frame is searched, so faces that come into view are
// found; after a cut it is searched at once.
constexpr int kWholeFrameEvery = 8;
// Size of the grey frame screen content is measured on.
constexpr int kScreenCols = 320;
constexpr int kScreenRows = 180;
// A sample lands on the nearest decoded frame, a few frames from its grid time, so the search for
// a cut's frame reaches a little past the two samples around it.
constexpr int64_t kCutSearchMarginMs = 100;

// A part of the face box (fractions of its width and height), shrunk to the patch size.
void facePatch(const cv::Mat& gray, const cv::Rect& face, double top, double height,
               std::array<uint8_t, kMouthCols * kMouthRows>& out) {
  // The part covers the middle half of the face width, starts the given fraction of the height
  // below the box top, and is clipped to the frame; an empty part leaves out untouched.
  cv::Rect part(face.x + face.width / 4, face.y + int(face.height * top), face.width / 2, int(face.height * height));
  part &= cv::Rect(0, 0, gray.cols, gray.rows);
  if (part.area() <= 0) return;
  cv::Mat patch(kMouthRows, kMouthCols, CV_8UC1, out.data());
  cv::resize(gray(part), patch, patch.size(), 0, 0, cv::INTER_AREA);
}

Status checkRequest(const AnalysisRequest& req) {
  if (req.sourcePath.empty()) return Fail("no source file");
  if (auto st = CheckPathText(req.sourcePath); !st) return st;
  if (!std::filesystem::path(req.sourcePath).is_absolute()) return Fail("source path is not absolute");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(req.sourcePath, ec)) return Failf("source file not found: {}", req.sourcePath);
  if (req.startMs < 0 || req.endMs <= req.startMs) return Failf("invalid range {}..{} ms", req.startMs, req.endMs);
  return Ok();
}

}  // namespace

FrameSample SampleFrame(const cv::Mat& gray, int64_t atMs, FaceDetector& detector, const FrameSample* previous,
                        bool wholeFrame) {
  FrameSample s;
  s.atMs = atMs;
  cv::Mat grid(kGridRows, kGridCols, CV_8UC1, s.grid.data());
  cv::resize(gray, grid, grid.size(), 0, 0, cv::INTER_AREA);
  std::array<int, kHistBins> counts{};
  for (int y = 0; y < gray.rows; y += 2) {
    const uint8_t* row = gray.ptr<uint8_t>(y);
    // Every second pixel of every second row is counted, and row[x]*kHistBins/256 maps 0..255 onto
    // bins 0..kHistBins-1.
    for (int x = 0; x < gray.cols; x += 2) counts[row[x] * kHistBins / 256]++;
  }
  // The divisor counts those sampled pixels, for example 90*160 = 14400 for a 180x320 frame, so
  // the bins sum to 1; taking the max with 1 avoids dividing by zero on an empty frame.
  const double total = std::max(1, (gray.rows + 1) / 2 * ((gray.cols + 1) / 2));
  for (int i = 0; i < kHistBins; ++i) s.hist[i] = static_cast<float>(counts[i] / total);
  cv::Mat small;
  cv::resize(gray, small, cv::Size(kScreenCols, kScreenRows), 0, 0, cv::INTER_AREA);
  const ScreenSigns signs =
      MeasureScreen(std::span<const uint8_t>(small.ptr<uint8_t>(0), small.total()), small.cols, small.rows);
  s.flat = static_cast<float>(signs.flat);
  s.edges = static_cast<float>(signs.edges);

  std::vector<cv::Rect> rects;
  // The search near the last faces is tried only when this is not a whole-frame sample, the
  // previous sample had faces, and no cut separates the two. The previous boxes are turned from
  // centre-and-size fractions back into pixel rectangles.
  if (!wholeFrame && previous && !previous->faces.empty() && !IsCut(*previous, s)) {
    std::vector<cv::Rect> known;
    for (const FaceBox& b : previous->faces) {
      known.emplace_back(int(std::lround((b.cx - b.w / 2) * gray.cols)), int(std::lround((b.cy - b.h / 2) * gray.rows)),
                         int(std::lround(b.w * gray.cols)), int(std::lround(b.h * gray.rows)));
    }
    rects = detector.DetectAround(gray, known);
  }
  // When the local search finds nothing, the whole frame is searched, so a lost face can be found
  // again in the same sample.
  if (rects.empty()) rects = detector.Detect(gray);
  for (const cv::Rect& r : rects) {
    FaceBox b;
    b.cx = (r.x + r.width / 2.0) / gray.cols;
    b.cy = (r.y + r.height / 2.0) / gray.rows;
    b.w = double(r.width) / gray.cols;
    b.h = double(r.height) / gray.rows;
    facePatch(gray, r, 2.0 / 3, 1.0 / 3, b.mouth);
    facePatch(gray, r, 0.2, 1.0 / 3, b.eyes);
    s.faces.push_back(b);
  }
  return s;
}

std::vector<int64_t> GridTimes(int64_t startMs, int64_t endMs) {
  std::vector<int64_t> out;
  // The first time is startMs rounded up to a multiple of kSampleStepMs, and times run up to but
  // not including endMs.
  for (int64_t t = (startMs + kSampleStepMs - 1) / kSampleStepMs * kSampleStepMs; t < endMs; t += kSampleStepMs) {
    out.push_back(t);
  }
  return out;
}

Analyser::Analyser(std::filesystem::path cfgPath, std::shared_ptr<SampleCache> cache, AnalysisSettings settings)
    : cfgPath_(std::move(cfgPath)), cache_(std::move(cache)), settings_(std::move(settings)) {
  if (!cache_) cache_ = std::make_shared<SampleCache>();
}

Result<std::vector<FrameSample>> Analyser::Samples(const ContextPtr& ctx, const SourceKey& key, VideoSize size,
                                                   int64_t startMs, int64_t endMs, const ProgressFn& progress) const {
  const std::vector<int64_t> grid = GridTimes(startMs, endMs);
  std::map<int64_t, FrameSample> have = cache_->Find(key, startMs, endMs);
  // Cached samples count as done, so progress starts at their share: with 10 of 40 cached, the
  // first report is 25.
  size_t done = have.size();
  int reported = -1;
  auto report = [&] {
    const int percent = grid.empty() ? 100 : int(done * 100 / grid.size());
    if (progress && percent != reported) progress(percent);
    reported = percent;
  };
  report();
  std::unique_ptr<FaceDetector> detector;
  for (size_t i = 0; i < grid.size();) {
    if (have.contains(grid[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < grid.size() && !have.contains(grid[j])) ++j;
    if (!detector) {
      auto d = FaceDetector::Load(settings_.cascadeDir, settings_.detector);
      if (!d) return std::unexpected(d.error());
      detector = std::move(*d);
    }
    std::vector<FrameSample> fresh;
    FrameQueue queue(kQueuedFrames);
    // Only the detecting thread touches fresh, done and reported until it is joined. previous is
    // the sample just made, which links face tracking from one sample to the next along the run.
    std::thread detecting([&] {
      while (auto f = queue.Pop()) {
        const FrameSample* previous = fresh.empty() ? nullptr : &fresh.back();
        // f->index is the frame's position within this run, so it also selects grid[i + index];
        // the first frame of every run, and every eighth frame after it, searches the whole frame.
        const bool wholeFrame = f->index % kWholeFrameEvery == 0;
        fresh.push_back(SampleFrame(f->gray, grid[i + f->index], *detector, previous, wholeFrame));
        ++done;
        report();
      }
    });
    // Cancelling the context aborts the queue, and the callback is removed once decoding and
    // detection are over; an id of 0 is treated as nothing registered.
    const uint64_t onCancel = ctx->OnDone([&] { queue.Abort(); });
    auto st = DecodeSamples(ctx, ffmpeg::FFmpegProgram(cfgPath_), key.path, size, grid[i], kSampleStepMs,
                            static_cast<int>(j - i), [&](int k, const cv::Mat& gray) {
                              // The queue holds its own copy of the pixels, independent of the
                              // buffer the callback was given.
                              queue.Push({k, gray.clone()});
                            });
    // Finish and join come before any error check, so the thread is always joined; a std::thread
    // destroyed while still joinable would terminate the program.
    queue.Finish();
    detecting.join();
    if (onCancel != 0) ctx->RemoveCallback(onCancel);
    if (!st) return std::unexpected(st.error());
    if (auto err = ctx->Err()) return std::unexpected(*err);
    cache_->Add(key, fresh);
    for (FrameSample& s : fresh) have.emplace(s.atMs, std::move(s));
    // Fewer frames than times means decoding ran out, so later runs are not attempted.
    if (fresh.size() < j - i) break;  // the source ended
    i = j;
  }
  // The count is forced to the full grid so the last report is 100 even when the source ended
  // early.
  done = grid.size();
  report();
  std::vector<FrameSample> out;
  out.reserve(have.size());
  for (auto& [t, s] : have) out.push_back(std::move(s));
  return out;
}

Result<Proposal> Analyser::Propose(const ContextPtr& ctx, const AnalysisRequest& req,
                                   const ProgressFn& progress) const {
  if (auto st = checkRequest(req); !st) return FailWrap("propose focus keyframes", st.error());
  auto key = KeyOf(req.sourcePath);
  if (!key) return Failf("propose focus keyframes: cannot read {}", req.sourcePath);
  std::optional<VideoSize> size = cache_->Size(*key);
  if (!size) {
    auto probed = ProbeVideoSize(ctx, ffmpeg::FFprobeProgram(cfgPath_), req.sourcePath);
    if (!probed) return FailWrap("propose focus keyframes", probed.error());
    size = *probed;
    cache_->SetSize(*key, *size);
  }
  auto samples = Samples(ctx, *key, *size, req.startMs, req.endMs, progress);
  if (!samples) return FailWrap("propose focus keyframes", samples.error());
  // Only the stretches around the cuts the samples show are decoded frame by frame.
  std::vector<std::optional<int64_t>> cutsMs;
  for (size_t i : ShotStarts(*samples)) {
    if (i == 0) continue;
    auto frames =
        DecodeFrameChanges(ctx, ffmpeg::FFmpegProgram(cfgPath_), req.sourcePath,
                           (*samples)[i - 1].atMs - kCutSearchMarginMs, (*samples)[i].atMs + kCutSearchMarginMs);
    if (!frames) return FailWrap("propose focus keyframes", frames.error());
    // cutsMs gets one entry per shot change after the first sample, in shot order.
    cutsMs.push_back(CutFrameMs(*frames));
  }
  return ProposeFromSamples(*samples, req.startMs, req.endMs, CropWidthFraction(size->width, size->height), req.speech,
                            cutsMs);
}

}  // namespace brisklet::reframe
