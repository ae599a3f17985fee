#include "infrastructure/ffmpeg/wordcaptions/glyph_metrics.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "text/utf8.h"

namespace brisklet::wordcaptions {

namespace {

FT_Library lib(void* p) { return static_cast<FT_Library>(p); }
FT_Face face(void* p) { return static_cast<FT_Face>(p); }

}  // namespace

Result<std::shared_ptr<GlyphMetrics>> GlyphMetrics::Open(const std::string& fontFile) {
  std::shared_ptr<GlyphMetrics> m(new GlyphMetrics());
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return Fail("glyph metrics: cannot start FreeType");
  m->library_ = library;
  FT_Face f = nullptr;
  if (FT_New_Face(library, fontFile.c_str(), 0, &f) != 0) {
    return Fail(fmt::format("glyph metrics: cannot open font {:?}", fontFile));
  }
  m->face_ = f;
  return m;
}

Result<std::shared_ptr<GlyphMetrics>> GlyphMetrics::Shared(const std::string& fontFile) {
  static std::mutex mu;  // guards faces
  static std::map<std::string, std::shared_ptr<GlyphMetrics>> faces;
  std::lock_guard lock(mu);
  if (auto it = faces.find(fontFile); it != faces.end()) return it->second;
  auto opened = Open(fontFile);
  if (!opened) return opened;
  faces.emplace(fontFile, *opened);
  return opened;
}

GlyphMetrics::~GlyphMetrics() {
  if (face_ != nullptr) FT_Done_Face(face(face_));
  if (library_ != nullptr) FT_Done_FreeType(lib(library_));
}

void GlyphMetrics::setSize(int64_t sizePx) {
  if (sizePx_ == sizePx) return;
  FT_Set_Pixel_Sizes(face(face_), 0, static_cast<FT_UInt>(std::max<int64_t>(1, sizePx)));
  sizePx_ = sizePx;
}

int64_t GlyphMetrics::Advance(std::string_view utf8, int64_t sizePx) {
  std::lock_guard lock(mu_);
  setSize(sizePx);
  FT_Face f = face(face_);
  int64_t x = 0;
  FT_UInt prev = 0;
  for (size_t i = 0; i < utf8.size();) {
    size_t len = 1;
    const uint32_t cp = utf8::Decode(utf8, i, len);
    i += len;
    const FT_UInt index = FT_Get_Char_Index(f, cp);
    if (prev != 0 && index != 0 && FT_HAS_KERNING(f)) {
      FT_Vector delta{};
      if (FT_Get_Kerning(f, prev, index, FT_KERNING_DEFAULT, &delta) == 0) x += delta.x >> 6;
    }
    if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) == 0) x += f->glyph->advance.x >> 6;
    prev = index;
  }
  return x;
}

FontExtent GlyphMetrics::Extent(int64_t sizePx) {
  std::lock_guard lock(mu_);
  setSize(sizePx);
  FT_Face f = face(face_);
  return FontExtent{f->size->metrics.ascender >> 6, -(f->size->metrics.descender >> 6)};
}

}  // namespace brisklet::wordcaptions
