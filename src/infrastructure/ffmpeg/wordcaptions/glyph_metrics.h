#pragma once
// Text widths measured with FreeType from the same font file and pixel size that drawtext draws
// with, so that words drawn one by one sit where the whole line would have put them.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"

namespace brisklet::wordcaptions {

struct FontExtent {
  int64_t Ascent = 0;   // pixels above the baseline
  int64_t Descent = 0;  // pixels below it (positive)
};

class GlyphMetrics {
 public:
  // The face of fontFile; an error when FreeType cannot open it.
  static Result<std::shared_ptr<GlyphMetrics>> Open(const std::string& fontFile);
  // One open face per font file for the life of the process.
  static Result<std::shared_ptr<GlyphMetrics>> Shared(const std::string& fontFile);
  ~GlyphMetrics();
  GlyphMetrics(const GlyphMetrics&) = delete;
  GlyphMetrics& operator=(const GlyphMetrics&) = delete;

  // Pen advance of utf8 at sizePx: whole-pixel glyph advances plus kerning, as drawtext sums them.
  int64_t Advance(std::string_view utf8, int64_t sizePx);
  FontExtent Extent(int64_t sizePx);

 private:
  GlyphMetrics() = default;
  void setSize(int64_t sizePx);
  std::mutex mu_;  // guards the FreeType library and face below (neither is thread-safe)
  void* library_ = nullptr;
  void* face_ = nullptr;
  int64_t sizePx_ = 0;
};

}  // namespace brisklet::wordcaptions
