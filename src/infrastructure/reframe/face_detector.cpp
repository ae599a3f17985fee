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
  try {
    if (!c->frontal.load((base / kFrontal).string()))
      return Failf("face detector: cannot load {}", (base / kFrontal).string());
    if (!c->profile.load((base / kProfile).string()))
      return Failf("face detector: cannot load {}", (base / kProfile).string());
  } catch (const cv::Exception& e) {
    return Failf("face detector: {}", e.what());
  }
  return std::unique_ptr<FaceDetector>(new FaceDetector(std::move(c), settings));
}

FaceDetector::FaceDetector(std::unique_ptr<Cascades> cascades, const DetectorSettings& settings)
    : cascades_(std::move(cascades)), settings_(settings) {}

FaceDetector::~FaceDetector() = default;

std::vector<cv::Rect> FaceDetector::Detect(const cv::Mat& gray) {
  if (gray.empty()) return {};
  const double scale = gray.cols > settings_.detectWidth ? double(settings_.detectWidth) / gray.cols : 1.0;
  cv::Mat small;
  if (scale < 1) {
    cv::resize(gray, small, cv::Size(), scale, scale, cv::INTER_AREA);
  } else {
    small = gray;
  }
  const int minSide = std::max(12, int(std::lround(small.rows * settings_.minFaceHeight)));
  const cv::Size minSize(minSide, minSide);
  std::vector<cv::Rect> found;
  cascades_->frontal.detectMultiScale(small, found, settings_.scaleFactor, settings_.minNeighbors, 0, minSize);
  if (found.empty() && settings_.profiles) {
    cascades_->profile.detectMultiScale(small, found, settings_.scaleFactor, settings_.minNeighbors, 0, minSize);
    cv::Mat mirrored;
    cv::flip(small, mirrored, 1);
    std::vector<cv::Rect> other;
    cascades_->profile.detectMultiScale(mirrored, other, settings_.scaleFactor, settings_.minNeighbors, 0, minSize);
    for (cv::Rect r : other) {
      r.x = small.cols - r.x - r.width;
      found.push_back(r);
    }
  }
  // Both profile passes can see one face: keep the first of rectangles that mostly overlap.
  std::vector<cv::Rect> kept;
  for (const cv::Rect& r : found) {
    const bool seen = std::any_of(kept.begin(), kept.end(),
                                  [&](const cv::Rect& k) { return (k & r).area() * 2 > std::min(k.area(), r.area()); });
    if (!seen) kept.push_back(r);
  }
  found = std::move(kept);
  for (cv::Rect& r : found) {
    r = cv::Rect(int(std::lround(r.x / scale)), int(std::lround(r.y / scale)), int(std::lround(r.width / scale)),
                 int(std::lround(r.height / scale)));
  }
  return found;
}

}  // namespace brisklet::reframe
