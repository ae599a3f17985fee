#pragma once
// Faces in a grey frame with OpenCV's cascade detectors: frontal faces first, and only where none
// is found, profiles facing either way (the profile cascade knows one side; the mirrored frame
// gives the other). Not thread-safe: one detector per analysis.
#include <filesystem>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "base/error.h"

namespace brisklet::reframe {

struct DetectorSettings {
  int detectWidth = 480;       // frames wider than this are shrunk before detection
  double scaleFactor = 1.15;   // step between the detector's scales
  int minNeighbors = 4;        // overlapping hits a face needs
  double minFaceHeight = 0.1;  // smallest face, as a share of the frame height
  bool profiles = true;        // look for profiles where no frontal face is found
};

class FaceDetector {
 public:
  // Loads the frontal and profile cascades from dir (empty: the folders opencv-data installs).
  static Result<std::unique_ptr<FaceDetector>> Load(const std::filesystem::path& dir = {},
                                                    const DetectorSettings& settings = {});
  ~FaceDetector();

  // Face rectangles in the frame's own pixels.
  std::vector<cv::Rect> Detect(const cv::Mat& gray);
  // Faces near the given ones (a face's own size around it, at about its scale): far cheaper
  // than a whole-frame search, for following faces already found. Empty when none is there.
  std::vector<cv::Rect> DetectAround(const cv::Mat& gray, const std::vector<cv::Rect>& known);

 private:
  struct Cascades;
  FaceDetector(std::unique_ptr<Cascades> cascades, const DetectorSettings& settings);
  // Frontal faces in img of sides minSide..maxSide (0: no upper bound), then profiles if none.
  std::vector<cv::Rect> search(const cv::Mat& img, int minSide, int maxSide);
  std::unique_ptr<Cascades> cascades_;
  DetectorSettings settings_;
};

// The folder holding haarcascade_frontalface_default.xml, or empty.
std::filesystem::path FindCascadeDir();

}  // namespace brisklet::reframe
