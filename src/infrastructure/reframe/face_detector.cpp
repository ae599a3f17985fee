/*
 * Detects faces in a grey frame using two OpenCV cascade classifiers loaded once by Load. Frames
 * wider than detectWidth are shrunk first, and results are scaled back to the input's pixels.
 * Detect searches the whole frame; DetectAround searches only the neighbourhood of each known
 * face, within a size band around that face. Both go through search, which tries frontal faces
 * first and falls back to profiles in both directions, then merge overlapping hits with distinct.
 */
#include "infrastructure/reframe/face_detector.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace brisklet::reframe {

namespace {

constexpr const char* kFrontal = "haarcascade_frontalface_default.xml";
constexpr const char* kProfile = "haarcascade_profileface.xml";

}  // namespace

struct FaceDetector::Cascades {
  cv::CascadeClassifier frontal;
  cv::CascadeClassifier profile;
};

// The folders are tried in order and the first that holds the frontal cascade wins. The error_code
// overload means an unreadable folder just counts as absent instead of throwing.
std::filesystem::path FindCascadeDir() {
  for (const char* dir :
       {"/usr/share/opencv4/haarcascades", "/usr/share/opencv/haarcascades", "/usr/local/share/opencv4/haarcascades"}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::path(dir) / kFrontal, ec)) return dir;
  }
  return {};
}

Result<std::unique_ptr<FaceDetector>> FaceDetector::Load(const std::filesystem::path& dir,
                                                         const DetectorSettings& settings) {
  const std::filesystem::path base = dir.empty() ? FindCascadeDir() : dir;
  if (base.empty()) return Fail("face detector: no cascade files found (the opencv-data package installs them)");
  auto c = std::make_unique<Cascades>();
  // Detection runs beside ffmpeg's decoding on few cores: OpenCV's own worker threads would only
  // compete with it (measured on the benchmark: more CPU time and a longer wall time).
  cv::setNumThreads(1);
  try {
    // load returns false for a missing or unparsable file; OpenCV errors thrown while parsing are
    // caught below.
    if (!c->frontal.load((base / kFrontal).string()))
      return Failf("face detector: cannot load {}", (base / kFrontal).string());
    if (!c->profile.load((base / kProfile).string()))
      return Failf("face detector: cannot load {}", (base / kProfile).string());
  } catch (const cv::Exception& e) {
    return Failf("face detector: {}", e.what());
  }
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<FaceDetector>(new FaceDetector(std::move(c), settings));
}

FaceDetector::FaceDetector(std::unique_ptr<Cascades> cascades, const DetectorSettings& settings)
    : cascades_(std::move(cascades)), settings_(settings) {}

FaceDetector::~FaceDetector() = default;

namespace {

// Keeps the first of rectangles that mostly overlap (both profile passes can see one face).
std::vector<cv::Rect> distinct(const std::vector<cv::Rect>& found) {
  std::vector<cv::Rect> kept;
  for (const cv::Rect& r : found) {
    const bool seen = std::any_of(kept.begin(), kept.end(),
                                  [&](const cv::Rect& k) { return (k & r).area() * 2 > std::min(k.area(), r.area()); });
    if (!seen) kept.push_back(r);
  }
  return kept;
}

// Each field is rounded on its own, so a box can gain or lose a pixel after a round trip through
// scale and 1/scale.
cv::Rect scaled(const cv::Rect& r, double by) {
  return cv::Rect(int(std::lround(r.x * by)), int(std::lround(r.y * by)), int(std::lround(r.width * by)),
                  int(std::lround(r.height * by)));
}

}  // namespace

std::vector<cv::Rect> FaceDetector::search(const cv::Mat& img, int minSide, int maxSide) {
  const cv::Size minSize(minSide, minSide), maxSize(maxSide, maxSide);
  std::vector<cv::Rect> found;
  // A maxSize of 0x0 means OpenCV applies no upper size bound.
  cascades_->frontal.detectMultiScale(img, found, settings_.scaleFactor, settings_.minNeighbors, 0, minSize, maxSize);
  if (found.empty() && settings_.profiles) {
    cascades_->profile.detectMultiScale(img, found, settings_.scaleFactor, settings_.minNeighbors, 0, minSize, maxSize);
    cv::Mat mirrored;
    cv::flip(img, mirrored, 1);
    std::vector<cv::Rect> other;
    cascades_->profile.detectMultiScale(mirrored, other, settings_.scaleFactor, settings_.minNeighbors, 0, minSize,
                                        maxSize);
    for (cv::Rect r : other) {
      // Maps a hit in the mirrored image back to the original. With cols 480, x 100 and width 50,
      // the box starts at 330.
      r.x = img.cols - r.x - r.width;
      found.push_back(r);
    }
  }
  return distinct(found);
}

std::vector<cv::Rect> FaceDetector::Detect(const cv::Mat& gray) {
  if (gray.empty()) return {};
  // For example, a 640-wide sample with detectWidth 480 gives scale 0.75; 1/scale then restores
  // the full-size boxes.
  const double scale = gray.cols > settings_.detectWidth ? double(settings_.detectWidth) / gray.cols : 1.0;
  cv::Mat small;
  if (scale < 1) {
    cv::resize(gray, small, cv::Size(), scale, scale, cv::INTER_AREA);
  } else {
    small = gray;
  }
  // The smallest face is measured in shrunk pixels: 360 rows × 0.1 gives 36, with a floor of 12
  // px.
  const int minSide = std::max(12, int(std::lround(small.rows * settings_.minFaceHeight)));
  std::vector<cv::Rect> found = search(small, minSide, 0);
  for (cv::Rect& r : found) r = scaled(r, 1 / scale);
  return found;
}

std::vector<cv::Rect> FaceDetector::DetectAround(const cv::Mat& gray, const std::vector<cv::Rect>& known) {
  const double scale = gray.cols > settings_.detectWidth ? double(settings_.detectWidth) / gray.cols : 1.0;
  const cv::Rect frame(0, 0, gray.cols, gray.rows);
  std::vector<cv::Rect> found;
  for (const cv::Rect& k : known) {
    // A box three times the face's size, centred on it, clipped to the frame; faces touching a
    // corner get a smaller area.
    const cv::Rect area = cv::Rect(k.x - k.width, k.y - k.height, k.width * 3, k.height * 3) & frame;
    if (area.empty()) continue;
    cv::Mat part;
    cv::resize(gray(area), part, cv::Size(), scale, scale, cv::INTER_AREA);
    const int side = int(std::lround(std::min(k.width, k.height) * scale));
    // The size band is 2/3 to 3/2 of the known face's shrunk side: a 60 px face at scale 0.75
    // gives side 45, so 30..67.
    for (const cv::Rect& r : search(part, std::max(12, side * 2 / 3), side * 3 / 2)) {
      cv::Rect back = scaled(r, 1 / scale);
      // Hits are relative to the area, so its top-left corner (in full-size pixels) moves them
      // back into frame coordinates.
      found.push_back(back + area.tl());
    }
  }
  // Neighbourhoods of nearby faces overlap, so one face can be found from several known ones.
  return distinct(found);
}

}  // namespace brisklet::reframe
