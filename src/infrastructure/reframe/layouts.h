#pragma once
// Which layout suits each shot: "fit" when the shot shows no face or is mostly screen content
// (a slide, a desktop: flat single-colour regions, sharp edges of text and shapes, little
// motion), "split" when two faces are both seen speaking within about 10 s of each other, else
// "follow". Layouts change only at shots' starts, so never inside a shot. Pure.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "infrastructure/reframe/samples.h"

namespace brisklet::reframe {

// Two speakers seen within this much of each other make a shot an exchange.
inline constexpr int64_t kExchangeMs = 10000;

struct ScreenSigns {
  double flat = 0;   // 0..1: pixels equal to their neighbours (solid fills)
  double edges = 0;  // 0..1: pixels on a sharp step (text, shapes)
};

// Measured on a small grey frame (row-major, width x height): rendered content is made of solid
// fills with sharp edges, a camera's picture has texture and noise everywhere.
ScreenSigns MeasureScreen(std::span<const uint8_t> grey, int width, int height);

// True when the signs read as screen content (a slide, a document, a desktop).
bool LooksLikeScreen(const ScreenSigns& s);

// Mean change of the coarse picture between consecutive samples (0..1).
double ShotMotion(std::span<const FrameSample> shot);

struct LayoutChoice {
  int64_t atMs = 0;  // from the start of the range
  std::string layout;
  double x = 0.5, x2 = 0.5;  // split only: upper and lower crops
  bool operator==(const LayoutChoice&) const = default;
};

// The layout of one shot. splitCropWidth: a split half's window as a share of the frame width.
LayoutChoice ShotLayout(std::span<const FrameSample> shot, std::span<const SpeechSpan> speech, double splitCropWidth);

}  // namespace brisklet::reframe
