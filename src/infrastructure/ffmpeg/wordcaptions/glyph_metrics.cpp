/*
 * Measures text with FreeType so that word positions match what drawtext draws. Shared keeps one
 * GlyphMetrics per font file in a process-wide map and opens it through Open on first use. Each
 * instance owns a FreeType library and face, which its destructor releases. Advance and Extent
 * lock the instance mutex, set the pixel size through setSize and then read the face, so calls on
 * one shared face from several threads run one at a time. Advance first passes the text through
 * shaped, which uses FriBidi to turn logical UTF-8 into visually ordered, Arabic-shaped code
 * points whose glyph advances and kerning are summed.
 */
#include "infrastructure/ffmpeg/wordcaptions/glyph_metrics.h"

#include <algorithm>
#include <map>
#include <vector>

#include <fmt/format.h>

#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "text/utf8.h"

namespace brisklet::wordcaptions {

namespace {

// The class stores its handles as void*; these casts turn them back into FreeType types.
FT_Library lib(void* p) { return static_cast<FT_Library>(p); }
FT_Face face(void* p) { return static_cast<FT_Face>(p); }

// The characters drawtext draws for utf8: right-to-left runs in visual order and Arabic letters
// in their joined (contextual) forms and ligatures, as its text shaping gives them.
std::vector<FriBidiChar> shaped(std::string_view utf8) {
  // utf8::Decode reports in len how many bytes it consumed, and that count advances i to the next
  // code point.
  std::vector<FriBidiChar> cps;
  for (size_t i = 0; i < utf8.size();) {
    size_t len = 1;
    cps.push_back(utf8::Decode(utf8, i, len));
    i += len;
  }
  const auto n = static_cast<FriBidiStrIndex>(cps.size());
  // Empty input returns here, before any FriBidi call is given a zero length.
  if (n == 0) return cps;
  std::vector<FriBidiCharType> types(cps.size());
  std::vector<FriBidiBracketType> brackets(cps.size());
  std::vector<FriBidiLevel> levels(cps.size());
  std::vector<FriBidiArabicProp> joining(cps.size());
  // FRIBIDI_PAR_ON lets FriBidi pick the paragraph direction from the text. The call below
  // overwrites it with the resolved direction, which the reorder then uses.
  FriBidiParType direction = FRIBIDI_PAR_ON;
  fribidi_get_bidi_types(cps.data(), n, types.data());
  fribidi_get_bracket_types(cps.data(), n, types.data(), brackets.data());
  // A zero return means the levels could not be resolved; the logical, unshaped code points are
  // then measured as they are.
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()) == 0) {
    return cps;
  }
  // Joining types and Arabic joining must be filled in before fribidi_shape, which reads the
  // joining array to choose contextual forms.
  fribidi_get_joining_types(cps.data(), n, joining.data());
  fribidi_join_arabic(types.data(), n, levels.data(), joining.data());
  const FriBidiFlags flags = FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC;
  fribidi_shape(flags, levels.data(), n, joining.data(), cps.data());
  // Visual order only changes which kerning pairs apply; a failed reorder keeps the logical one.
  if (fribidi_reorder_line(flags, types.data(), n, 0, direction, levels.data(), cps.data(), nullptr) == 0) return cps;
  // Ligatures leave filler characters behind that are not drawn.
  std::erase(cps, FriBidiChar{0xFEFF});
  return cps;
}

}  // namespace

// library_ is stored before the face is opened, so an early error return still destroys m and
// frees the library in the destructor.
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

// The lock covers both the lookup and the open, so two threads asking for the same file at once
// open it only once. Failed opens are not cached, so a later call tries again.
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

// The face is released before the library that created it.
GlyphMetrics::~GlyphMetrics() {
  if (face_ != nullptr) FT_Done_Face(face(face_));
  if (library_ != nullptr) FT_Done_FreeType(lib(library_));
}

// Skips FreeType when the size is unchanged. Sizes below 1 are sent as 1 but remembered as given.
// It is called only from Advance and Extent, with mu_ held.
void GlyphMetrics::setSize(int64_t sizePx) {
  if (sizePx_ == sizePx) return;
  FT_Set_Pixel_Sizes(face(face_), 0, static_cast<FT_UInt>(std::max<int64_t>(1, sizePx)));
  sizePx_ = sizePx;
}

// Kerning is added only when both glyphs have indexes and the font has kerning. A missing
// character (index 0) still adds the advance of glyph 0 and breaks the kerning chain. FreeType
// values are 26.6 fixed point, so >> 6 drops the fraction.
int64_t GlyphMetrics::Advance(std::string_view utf8, int64_t sizePx) {
  std::lock_guard lock(mu_);
  setSize(sizePx);
  FT_Face f = face(face_);
  int64_t x = 0;
  FT_UInt prev = 0;
  for (const FriBidiChar cp : shaped(utf8)) {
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
  // FreeType's descender is negative, so it is negated to give a positive Descent.
  return FontExtent{f->size->metrics.ascender >> 6, -(f->size->metrics.descender >> 6)};
}

}  // namespace brisklet::wordcaptions
