/*
 * Tests BuildDrawtextFilter, which renders subtitle cues as one comma-joined chain of ffmpeg
 * drawtext filters. Each non-blank line of a cue gets a filter enabled in a between(t,start,end)
 * window. A hand-off between close cues slides the old text out and the new one in, and fade,
 * zoom_in and slide_up animations rewrite alpha, font size or y over timed windows. The tests also
 * cover line placement for bottom, top and custom positions, the order of style options, the
 * escaping helpers, the fontconfig pattern builder and animation-name normalization.
 */
#include "infrastructure/ffmpeg/captions/drawtext.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace brisklet::ffmpeg {
namespace {

// A style without a font family, so no font option appears and the texts stay short.
SubtitleStyle plainStyle() {
  // FontSize 58 plus LineSpacing 8 gives the 66-pixel line step that the placement tests rely on.
  SubtitleStyle s;
  s.FontSize = 58;
  s.FontColor = "white";
  s.BorderColor = "black";
  s.BorderWidth = 6;
  s.LineSpacing = 8;
  s.BottomMargin = 120;
  return s;
}

SubtitleCue cue(int64_t s, int64_t e, std::string text) { return SubtitleCue{s, e, std::move(text), 0, 0}; }

std::vector<std::string> splitFilters(const std::string& chain) {
  // Filters are joined by ',' outside quotes and not escaped.
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  // A backslash outside quotes carries the next character with it, so an escaped comma there never
  // splits; a quote toggles the quoted state, and commas inside quotes stay in the current filter.
  for (size_t i = 0; i < chain.size(); ++i) {
    char c = chain[i];
    if (c == '\\' && !quoted && i + 1 < chain.size()) {
      cur += c;
      cur += chain[++i];
      continue;
    }
    if (c == '\'') quoted = !quoted;
    if (c == ',' && !quoted) {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

TEST(BuildDrawtextFilter, SlideHandoffBetweenCloseCues) {
  // The gap of 200 ms allows a hand-off. A is steady until 1.000, then it slides left and fades
  // while B slides in from the right over the next 0.280 s, so B appears from A's end rather than
  // its own start at 1.2. B is then steady from 1.280.
  std::string got = BuildDrawtextFilter({cue(0, 1000, "A"), cue(1200, 2000, "B")}, plainStyle());
  std::vector<std::string> want = {
      R"(drawtext=text='A':fontcolor=white:fontsize=58:bordercolor=black:borderw=6:line_spacing=8:x=(w-text_w)/2:y=h-text_h-120:enable='between(t\,0.000\,1.000)')",
      R"(drawtext=text='A':fontcolor=white:fontsize=58:bordercolor=black:borderw=6:alpha=1-((t-1.000000)/0.280000):line_spacing=8:x=(w-text_w)/2-(w+text_w)*((t-1.000000)/0.280000):y=h-text_h-120:enable='between(t\,1.000\,1.280)')",
      R"(drawtext=text='B':fontcolor=white:fontsize=58:bordercolor=black:borderw=6:line_spacing=8:x=w-(w-(w-text_w)/2)*((t-1.000000)/0.280000):y=h-text_h-120:enable='between(t\,1.000\,1.280)')",
      R"(drawtext=text='B':fontcolor=white:fontsize=58:bordercolor=black:borderw=6:line_spacing=8:x=(w-text_w)/2:y=h-text_h-120:enable='between(t\,1.280\,2.000)')",
  };
  EXPECT_EQ(splitFilters(got), want);
  EXPECT_EQ(got, want[0] + "," + want[1] + "," + want[2] + "," + want[3]);
}

TEST(BuildDrawtextFilter, HandoffRules) {
  struct Case {
    const char* name;
    std::vector<SubtitleCue> cues;
    std::vector<std::string> windows;  // enable windows in order
  };
  // In the "pairs" case, B is used up by its hand-off with A, so C is not paired with B even
  // though the gap is only 100 ms. When the next cue ends within the 0.280 s window, the window is
  // cut to that end and B gets no steady filter. The blank cue also keeps A from pairing with C.
  std::vector<Case> cases = {
      {"gap of 301 ms: no hand-off", {cue(0, 1000, "A"), cue(1301, 2000, "B")}, {"0.000,1.000", "1.301,2.000"}},
      {"gap of exactly 300 ms hands off",
       {cue(0, 1000, "A"), cue(1300, 2000, "B")},
       {"0.000,1.000", "1.000,1.280", "1.000,1.280", "1.280,2.000"}},
      {"pairs: C is handled on its own",
       {cue(0, 1000, "A"), cue(1100, 2000, "B"), cue(2100, 3000, "C")},
       {"0.000,1.000", "1.000,1.280", "1.000,1.280", "1.280,2.000", "2.100,3.000"}},
      {"overlapping next cue: no hand-off", {cue(0, 1000, "A"), cue(900, 2000, "B")}, {"0.000,1.000", "0.900,2.000"}},
      {"short next cue: hand-off shortened to its end",
       {cue(0, 1000, "A"), cue(1000, 1100, "B")},
       {"0.000,1.000", "1.000,1.100", "1.000,1.100"}},
      {"next cue ending under 40 ms later: no hand-off",
       {cue(0, 1000, "A"), cue(1000, 1030, "B")},
       {"0.000,1.000", "1.000,1.030"}},
      {"blank next cue: no hand-off, skipped",
       {cue(0, 1000, "A"), cue(1100, 2000, "  "), cue(2100, 2500, "C")},
       {"0.000,1.000", "2.100,2.500"}},
      {"inverted cue lasts 0.5 s", {cue(3000, 1000, "A")}, {"3.000,3.500"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> windows;
    for (const std::string& f : splitFilters(BuildDrawtextFilter(c.cues, plainStyle()))) {
      // 11 is the length of "between(t\,"; the 2 removed from the end are the closing ")'". The
      // first escaped comma is then turned back into ",".
      size_t at = f.find("between(t\\,");
      ASSERT_NE(at, std::string::npos) << f;
      std::string w = f.substr(at + 11, f.size() - at - 11 - 2);
      w.replace(w.find("\\,"), 2, ",");
      windows.push_back(w);
    }
    EXPECT_EQ(windows, c.windows) << c.name;
  }
}

TEST(BuildDrawtextFilter, FadeScalesOnShortCue) {
  SubtitleStyle s = plainStyle();
  s.AnimationEffect = " Fade ";
  // On a 200 ms cue the fade-in and fade-out shrink so that together they fill the cue: 0.114 +
  // 0.086 = 0.200.
  EXPECT_EQ(
      BuildDrawtextFilter({cue(0, 200, "Hi")}, s),
      R"(drawtext=text='Hi':fontcolor=white:fontsize=58:bordercolor=black:borderw=6:alpha=if(lt(t\,0.000+0.114)\,(t-0.000)/0.114\,if(gt(t\,0.200-0.086)\,(0.200-t)/0.086\,1)):line_spacing=8:x=(w-text_w)/2:y=h-text_h-120:enable='between(t\,0.000\,0.200)')");
}

TEST(BuildDrawtextFilter, ZoomInSteps) {
  SubtitleStyle s = plainStyle();
  s.AnimationEffect = "zoom_in";
  // Six steps of about 33 ms grow the font over the first 0.2 s. A seventh filter shows the full
  // size 58 from 0.200 to the end, with a 0.150 s fade-out.
  std::vector<std::string> got = splitFilters(BuildDrawtextFilter({cue(0, 2000, "Z")}, s));
  const char* stepWindows[] = {"0.000\\,0.033", "0.033\\,0.067", "0.067\\,0.100",
                               "0.100\\,0.133", "0.133\\,0.167", "0.167\\,0.200"};
  const int sizes[] = {29, 30, 33, 44, 54, 57};
  ASSERT_EQ(got.size(), 7u);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(got[k], fmt::format("drawtext=text='Z':fontcolor=white:fontsize={}:bordercolor=black:borderw=6:"
                                  "line_spacing=8:x=(w-text_w)/2:y=h-text_h-120:enable='between(t\\,{})'",
                                  sizes[k], stepWindows[k]));
  }
  EXPECT_EQ(
      got[6],
      R"(drawtext=text='Z':fontcolor=white:fontsize=58:bordercolor=black:borderw=6:alpha=if(gt(t\,2.000-0.150)\,(2.000-t)/0.150\,1):line_spacing=8:x=(w-text_w)/2:y=h-text_h-120:enable='between(t\,0.200\,2.000)')");
  EXPECT_EQ(zoomInFontSteps(58), (std::vector<int64_t>{29, 30, 33, 44, 54, 57}));
  // Even for size 1, no step falls below 1.
  EXPECT_EQ(zoomInFontSteps(1), (std::vector<int64_t>{1, 1, 1, 1, 1, 1}));
}

TEST(BuildDrawtextFilter, SlideUpBottomTopAndCustom) {
  SubtitleStyle s = plainStyle();
  s.AnimationEffect = "slide_up";
  // The text starts lower by min(text_h+120, 0.25*h), rises to its resting y over the first 0.200
  // s, and fades out over the last 0.150 s.
  EXPECT_EQ(
      BuildDrawtextFilter({cue(1000, 3000, "Up")}, s),
      R"(drawtext=text='Up':fontcolor=white:fontsize=58:bordercolor=black:borderw=6:alpha=if(gt(t\,3.000-0.150)\,(3.000-t)/0.150\,1):line_spacing=8:x=(w-text_w)/2:y=if(lt(t\,1.000+0.200)\,(h-text_h-120)+min(text_h+120\,0.25*h)*((1.000+0.200-t)/0.200)\,h-text_h-120):enable='between(t\,1.000\,3.000)')");

  s.VerticalPosition = "top";
  s.TopMargin = 0;  // 40
  EXPECT_NE(BuildDrawtextFilter({cue(1000, 3000, "Up")}, s)
                .find(R"(:y=if(lt(t\,1.000+0.200)\,40+min(text_h+40\,0.25*h)*((1.000+0.200-t)/0.200)\,40):)"),
            std::string::npos);

  s.VerticalPosition = "bottom";
  s.PositionMode = "custom";
  s.CustomX = 0.3;
  s.CustomY = 0.7;
  // Custom mode sets x from CustomX, printed with four decimals and centred on text_w.
  std::string custom = BuildDrawtextFilter({cue(1000, 3000, "Up")}, s);
  EXPECT_NE(custom.find(":x=w*0.3000-text_w/2:y=if(lt(t\\,1.000+0.200)\\,(h-text_h-120)"), std::string::npos) << custom;
}

TEST(BuildDrawtextFilter, LinePlacement) {
  struct Case {
    const char* name;
    void (*edit)(SubtitleStyle&);
    std::vector<std::string> ys;
  };
  // Each line is 66 pixels. At the bottom the upper line sits at 120+66=186. At the top the lines
  // sit at 40 and 106, and " TOP" shows the value is trimmed and matched in any case. Custom
  // centres the two-line block on h*0.7, 33 pixels either side. PositionMode, unlike the vertical
  // position, is matched exactly. A line height of 1-5=-4 falls back to 66.
  std::vector<Case> cases = {
      {"bottom stacks upwards", [](SubtitleStyle&) {}, {"y=h-text_h-186", "y=h-text_h-120"}},
      {"top stacks downwards", [](SubtitleStyle& s) { s.VerticalPosition = " TOP"; }, {"y=40", "y=106"}},
      {"custom centres the block",
       [](SubtitleStyle& s) {
         s.PositionMode = "custom";
         s.CustomY = 0.7;
       },
       {"y=h*0.7000-33", "y=h*0.7000+33"}},
      {"Custom with a capital is not custom",
       [](SubtitleStyle& s) { s.PositionMode = "Custom"; },
       {"y=h-text_h-186", "y=h-text_h-120"}},
      {"tiny line height falls back to 66",
       [](SubtitleStyle& s) {
         s.FontSize = 1;
         s.LineSpacing = -5;
       },
       {"y=h-text_h-186", "y=h-text_h-120"}},
  };
  for (const Case& c : cases) {
    SubtitleStyle s = plainStyle();
    c.edit(s);
    std::vector<std::string> ys;
    // One filter is emitted per line; y is the text between ":y=" and ":enable=".
    for (const std::string& f : splitFilters(buildDrawtextFilterSlideHandoff({cue(0, 1000, "one\ntwo")}, s))) {
      size_t y = f.find(":y=");
      ys.push_back(f.substr(y + 1, f.find(":enable=") - y - 1));
    }
    EXPECT_EQ(ys, c.ys) << c.name;
  }
}

TEST(BuildDrawtextFilter, EmptyInputsAndBlankLines) {
  EXPECT_EQ(BuildDrawtextFilter({}, plainStyle()), "");
  EXPECT_EQ(BuildDrawtextFilter({cue(0, 1000, " "), cue(1000, 2000, "\n\t")}, plainStyle()), "");
  // A blank middle line still counts in the line count.
  std::vector<std::string> f = splitFilters(BuildDrawtextFilter({cue(0, 1000, "top\n \nbottom")}, plainStyle()));
  ASSERT_EQ(f.size(), 2u);
  EXPECT_NE(f[0].find("text='top'"), std::string::npos);
  EXPECT_NE(f[0].find("y=h-text_h-252"), std::string::npos);
  EXPECT_NE(f[1].find("y=h-text_h-120"), std::string::npos);
}

TEST(BuildDrawtextFilter, StyleOptionsInOrder) {
  SubtitleStyle s = plainStyle();
  s.FontFamily = "Arial";
  s.FontBold = true;
  s.FcMatchBin = "/nonexistent/fc-match";  // resolves nothing: the font is named by pattern
  s.ShadowColor = "#000000";
  s.ShadowX = 3;
  s.ShadowY = 4;
  s.BoxEnabled = true;
  s.BoxBorderW = 0;
  s.FixBounds = true;
  s.FontColor = "not a colour";
  s.Uppercase = true;
  // Options keep a fixed order: text, colours, size, border, font, shadow, box, fix_bounds, line
  // spacing, x, y and window. Uppercasing turns ß into SS and é into É. The bad colour falls back
  // to white, a box border of 0 becomes 10, and "#000000" is written as 0x000000. Because the
  // fc-match binary resolves nothing, the font is given as a pattern with its colon escaped.
  EXPECT_EQ(
      BuildDrawtextFilter({cue(0, 1000, "straße é")}, s),
      R"(drawtext=text='STRASSE É':fontcolor=white:fontsize=58:bordercolor=black:borderw=6:font='Arial\:Bold':shadowcolor=0x000000:shadowx=3:shadowy=4:box=1:boxcolor=black@0.6:boxborderw=10:fix_bounds=1:line_spacing=8:x=(w-text_w)/2:y=h-text_h-120:enable='between(t\,0.000\,1.000)')");

  // A font file that exists wins over the lookup.
  std::filesystem::path font = std::filesystem::temp_directory_path() / "cap test's font.ttf";
  std::ofstream(font) << "true";
  s.FontFile = font.string();
  std::string withFile = BuildDrawtextFilter({cue(0, 1000, "x")}, s);
  EXPECT_NE(withFile.find(":fontfile='" + escapeFiltergraphInSingleQuotes(font.string()) + "':"), std::string::npos);
  std::filesystem::remove(font);
}

TEST(EscapeDrawtextText, EveryLevelIsEscaped) {
  struct Case {
    std::string in, want;
  };
  // Colons and commas get one backslash, '%' gets two, and a backslash becomes four. A quote
  // closes the quoted string, adds an escaped quote and reopens it.
  std::vector<Case> cases = {
      {"plain é", "plain é"},    {"a:b", R"(a\:b)"},      {"a,b", R"(a\,b)"},
      {"50%", R"(50\\%)"},       {"it's", R"(it\'\''s)"}, {R"(back\slash)", R"(back\\\\slash)"},
      {"%{pts}", R"(\\%{pts})"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeDrawtextText(c.in), c.want) << c.in;
  EXPECT_EQ(escapeFiltergraphInSingleQuotes(R"(C:\Windows\Fonts\arial.ttf)"), R"(C\:\\Windows\\Fonts\\arial.ttf)");
  EXPECT_EQ(escapeFiltergraphInSingleQuotes("O'Brien"), R"(O\'\''Brien)");
}

TEST(BuildDrawtextFontConfigPattern, SuffixesAndBold) {
  struct Case {
    std::string family;
    bool bold;
    std::string want;
  };
  // An empty family gives an empty pattern unless bold is set, in which case sans-serif is used.
  // Style suffixes are normalized in case, and bold with italic merges into BoldItalic. A bare
  // ":bold" with no family, and a property such as weight=200, are passed through unchanged.
  std::vector<Case> cases = {
      {"", false, ""},
      {"  ", true, "sans-serif:Bold"},
      {"Arial:BOLD", false, "Arial:Bold"},
      {"Arial", true, "Arial:Bold"},
      {"Arial:italic", true, "Arial:BoldItalic"},
      {"Arial:Italic", false, "Arial:Italic"},
      {"Arial :oblique", true, "Arial:Bold"},
      {"Arial:oblique", false, "Arial:Oblique"},
      {"Arial:BoldItalic", true, "Arial:BoldItalic"},
      {":bold", false, ":bold"},
      {":bold", true, ":bold"},
      {"Noto:weight=200", true, "Noto:weight=200"},
      {" Times New Roman ", false, "Times New Roman"},
  };
  for (const Case& c : cases) EXPECT_EQ(buildDrawtextFontConfigPattern(c.family, c.bold), c.want) << c.family;
}

TEST(NormalizeAnimEffect, KnownNamesOnly) {
  // Names are trimmed and lowercased; empty or unknown names map to "none".
  EXPECT_EQ(normalizeAnimEffect(" ZOOM_IN "), "zoom_in");
  EXPECT_EQ(normalizeAnimEffect("slide_up"), "slide_up");
  EXPECT_EQ(normalizeAnimEffect("fade"), "fade");
  EXPECT_EQ(normalizeAnimEffect(""), "none");
  EXPECT_EQ(normalizeAnimEffect("bounce"), "none");
}

}  // namespace
}  // namespace brisklet::ffmpeg
