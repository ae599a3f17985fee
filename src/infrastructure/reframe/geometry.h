#pragma once
// The focus x of the vertical crop, as the editor and the renderer read it: the fraction of the
// horizontal room (frame width minus window width) that lies left of the window, 0..1.
#include <algorithm>

namespace brisklet::reframe {

// Width of a 9:16 window over a frame of the given size, as a fraction of the frame's width
// (1 when the frame is already as narrow as 9:16 or narrower).
inline double CropWidthFraction(int width, int height) {
  if (width <= 0 || height <= 0) return 1;
  return std::min(1.0, (static_cast<double>(height) * 9.0 / 16.0) / static_cast<double>(width));
}

// The focus x that centres the window on a point at `centre` (fraction of the frame width), kept
// inside the frame; 0.5 when the window fills the width.
inline double FocusForCentre(double centre, double cropWidth) {
  if (cropWidth >= 1) return 0.5;
  return std::clamp((centre - cropWidth / 2) / (1 - cropWidth), 0.0, 1.0);
}

// The window's centre (fraction of the frame width) for a focus x.
inline double CentreForFocus(double x, double cropWidth) {
  if (cropWidth >= 1) return 0.5;
  return std::clamp(x, 0.0, 1.0) * (1 - cropWidth) + cropWidth / 2;
}

}  // namespace brisklet::reframe
