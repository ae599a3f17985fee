#include "infrastructure/ffmpeg/captions/subtitle_style.h"

#include <gtest/gtest.h>

#include "base/log.h"

namespace brisklet::ffmpeg {
namespace {

std::vector<std::string>& captured() {
  static std::vector<std::string> lines;
  return lines;
}

// Collects log lines for the life of the test.
class LogCapture {
 public:
  LogCapture() {
    captured().clear();
    prev_ = log::SetSinkForTesting([](std::string_view line) { captured().emplace_back(line); });
  }
  ~LogCapture() { log::SetSinkForTesting(prev_); }
  const std::vector<std::string>& lines() const { return captured(); }

 private:
  log::Sink prev_;
};

bool loggedContaining(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(SanitizeColor, AcceptsTheColourSyntaxOnly) {
  struct Case {
    std::string in, want;
    bool logs;
  };
  std::vector<Case> cases = {
      {"", "DEF", false},
      {"   ", "DEF", false},
      {"  yellow ", "yellow", false},
      {"none", "none", false},
      {"#a1B2c3", "0xa1B2c3", true},
      {"#a1b2c3d4", "0xa1b2c3d4", true},
      {"#a1b2c3@0.60", "0xa1b2c3@0.60", true},
      {"#a1b2c3@7", "DEF", true},
      {"#abc", "DEF", true},
      {"#zzzzzz", "DEF", true},
      {"white@0.5", "white@0.5", false},
      {"0xFF00aa@.3", "0xFF00aa@.3", false},
      {"black@1", "black@1", false},
      {"black@1.0", "black@1.0", false},
      {"white@2", "DEF", true},
      {"0x12345", "DEF", true},
      {"0x123456789", "DEF", true},
      {"9red", "DEF", true},
      {"red:fontsize=200", "DEF", true},
      {"red'", "DEF", true},
  };
  for (const Case& c : cases) {
    LogCapture logs;
    EXPECT_EQ(sanitizeColor(c.in, "FontColor", "DEF"), c.want) << c.in;
    EXPECT_EQ(!logs.lines().empty(), c.logs) << c.in;
  }
}

TEST(SanitizeColor, LogTexts) {
  LogCapture logs;
  sanitizeColor("#abc", "BoxColor", "black@0.6");
  sanitizeColor("#00ff00", "FontColor", "white");
  EXPECT_TRUE(loggedContaining(
      logs.lines(), "[subtitle sanitize] BoxColor: invalid color value \"#abc\"; using default \"black@0.6\""));
  EXPECT_TRUE(
      loggedContaining(logs.lines(), "[subtitle sanitize] FontColor: converted CSS hex \"#00ff00\" → \"0x00ff00\""));
}

TEST(SanitizeStyle, ClampsAndChecks) {
  struct Case {
    const char* name;
    void (*edit)(SubtitleStyle&);
    void (*check)(const SubtitleStyle&);
    const char* log;  // nullptr: no log line expected
  };
  std::vector<Case> cases = {
      {"font size 0", [](SubtitleStyle& s) { s.FontSize = 0; },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.FontSize, 1); },
       "[subtitle sanitize] FontSize 0 is below minimum 1; clamping to 1"},
      {"font size 900", [](SubtitleStyle& s) { s.FontSize = 900; },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.FontSize, 500); },
       "[subtitle sanitize] FontSize 900 exceeds maximum 500; clamping to 500"},
      {"border -3", [](SubtitleStyle& s) { s.BorderWidth = -3; },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.BorderWidth, 0); },
       "[subtitle sanitize] BorderWidth -3 is negative; clamping to 0"},
      {"border 51", [](SubtitleStyle& s) { s.BorderWidth = 51; },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.BorderWidth, 50); },
       "[subtitle sanitize] BorderWidth 51 exceeds maximum 50; clamping to 50"},
      {"shadow x -101", [](SubtitleStyle& s) { s.ShadowX = -101; },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.ShadowX, -100); },
       "[subtitle sanitize] ShadowX -101 below minimum -100; clamping"},
      {"shadow y 101", [](SubtitleStyle& s) { s.ShadowY = 101; },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.ShadowY, 100); },
       "[subtitle sanitize] ShadowY 101 exceeds maximum 100; clamping"},
      {"empty font colour", [](SubtitleStyle& s) { s.FontColor = ""; },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.FontColor, "white"); }, nullptr},
      {"empty shadow stays empty", [](SubtitleStyle& s) { s.ShadowColor = ""; },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.ShadowColor, ""); }, nullptr},
      {"bad border colour", [](SubtitleStyle& s) { s.BorderColor = "#12"; },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.BorderColor, "black"); }, "BorderColor: invalid color value"},
      {"bad shadow colour", [](SubtitleStyle& s) { s.ShadowColor = "x y"; },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.ShadowColor, "black@0.6"); }, "ShadowColor: invalid color value"},
      {"box colour checked only with the box on",
       [](SubtitleStyle& s) {
         s.BoxEnabled = false;
         s.BoxColor = "bad color";
       },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.BoxColor, "bad color"); }, nullptr},
      {"box colour with the box on",
       [](SubtitleStyle& s) {
         s.BoxEnabled = true;
         s.BoxColor = "bad color";
       },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.BoxColor, "black@0.6"); }, "BoxColor: invalid color value"},
      {"top in capitals kept as written", [](SubtitleStyle& s) { s.VerticalPosition = "  TOP "; },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.VerticalPosition, "  TOP "); }, nullptr},
      {"unknown position", [](SubtitleStyle& s) { s.VerticalPosition = "middle"; },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.VerticalPosition, "bottom"); },
       "[subtitle sanitize] VerticalPosition \"middle\" is not recognized; defaulting to \"bottom\""},
      {"word mode in capitals", [](SubtitleStyle& s) { s.CaptionMode = " Karaoke "; },
       [](const SubtitleStyle& s) {
         EXPECT_EQ(s.CaptionMode, "karaoke");
         EXPECT_EQ(s.HighlightColor, "cyan");
         EXPECT_EQ(s.WordsOnScreen, 3);
       },
       nullptr},
      {"unknown mode is classic", [](SubtitleStyle& s) { s.CaptionMode = "wobble"; },
       [](const SubtitleStyle& s) { EXPECT_EQ(s.CaptionMode, "classic"); },
       "[subtitle sanitize] CaptionMode \"wobble\" is not recognized; defaulting to \"classic\""},
      {"word colours checked like the others",
       [](SubtitleStyle& s) {
         s.CaptionMode = "pop";
         s.HighlightColor = "0xff0000@0.5";
         s.HighlightBoxColor = "not a colour";
         s.WordsOnScreen = 9;
       },
       [](const SubtitleStyle& s) {
         EXPECT_EQ(s.HighlightColor, "0xff0000@0.5");
         EXPECT_EQ(s.HighlightBoxColor, "");
         EXPECT_EQ(s.WordsOnScreen, 3);
       },
       "HighlightBoxColor: invalid color value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture logs;
    SubtitleStyle s = baseSubtitleStyle;
    c.edit(s);
    SubtitleStyle got = sanitizeStyle(s);
    c.check(got);
    if (c.log) {
      EXPECT_TRUE(loggedContaining(logs.lines(), c.log));
      EXPECT_EQ(logs.lines().size(), 1u);
    } else {
      EXPECT_TRUE(logs.lines().empty());
    }
  }
  LogCapture quiet;
  EXPECT_EQ(sanitizeStyle(baseSubtitleStyle), baseSubtitleStyle);
  EXPECT_EQ(sanitizeStyle(fallbackBurnSubtitleStyle), fallbackBurnSubtitleStyle);
  EXPECT_TRUE(quiet.lines().empty());
}

TEST(SubtitleStyleFromConfig, OverlaysSetValuesOnTheBase) {
  config::SubtitleStyleConfig empty;
  SubtitleStyle fromEmpty = SubtitleStyleFromConfig("/usr/bin/fc-match", empty);
  SubtitleStyle want = baseSubtitleStyle;
  want.FcMatchBin = "/usr/bin/fc-match";
  EXPECT_EQ(fromEmpty, want);
  EXPECT_EQ(fromEmpty.WordsPerCue, 2);
  EXPECT_EQ(fromEmpty.MaxLineChars, 22);

  config::SubtitleStyleConfig b;
  b.FontFamily = "Arial";
  b.FontSize = 0;  // keeps 58
  b.ShadowX = -5;
  b.ShadowY = 0;
  b.LineSpacing = -4;  // not positive: kept
  b.FontBold = true;
  b.Uppercase = true;
  b.BoxEnabled = true;
  b.BoxColor = "red";
  b.TopMargin = 90;
  b.WordsPerCue = 4;
  b.PositionMode = "custom";  // never taken from the configuration
  b.CustomX = 0.3;
  b.CustomY = 0.4;
  SubtitleStyle s = SubtitleStyleFromConfig("", b);
  EXPECT_EQ(s.FontFamily, "Arial");
  EXPECT_EQ(s.FontSize, 58);
  EXPECT_EQ(s.ShadowX, -5);
  EXPECT_EQ(s.ShadowY, 0);
  EXPECT_EQ(s.LineSpacing, 8);
  EXPECT_TRUE(s.FontBold && s.Uppercase && s.BoxEnabled);
  EXPECT_EQ(s.BoxColor, "red");
  EXPECT_EQ(s.TopMargin, 90);
  EXPECT_EQ(s.WordsPerCue, 4);
  EXPECT_EQ(s.PositionMode, "");
  EXPECT_EQ(s.CustomX, 0);
  EXPECT_EQ(s.CustomY, 0);
}

TEST(CutDraftStyleToFFmpegStyle, MapsTheEditorStyle) {
  SubtitleStyle base = fallbackBurnSubtitleStyle;  // has a shadow colour
  base.WordsPerCue = 3;
  base.MaxLineChars = 18;
  CutDraftSubtitleStyle d;
  d.FontSize = 61.9;
  d.BottomMargin = 0;   // keeps the base's 120
  d.LineSpacing = 3.7;  // always taken
  d.BorderWidth = 0;    // always taken, even 0
  d.ShadowColor = "";   // removes the base's shadow
  d.ShadowX = -2.5;
  d.PositionMode = "custom";
  d.CustomX = 0.25;
  d.CustomY = 0.75;
  d.MaxLineChars = 40;  // ignored
  d.WordsPerCue = 9;    // ignored
  d.AnimationEffect = "fade";
  SubtitleStyle s = cutDraftStyleToFFmpegStyle("fcm", d, base);
  EXPECT_EQ(s.FontSize, 61);
  EXPECT_EQ(s.BottomMargin, 120);
  EXPECT_EQ(s.LineSpacing, 3);
  EXPECT_EQ(s.BorderWidth, 0);
  EXPECT_EQ(s.ShadowColor, "");
  EXPECT_EQ(s.ShadowX, -2);
  EXPECT_EQ(s.PositionMode, "custom");
  EXPECT_EQ(s.CustomX, 0.25);
  EXPECT_EQ(s.CustomY, 0.75);
  EXPECT_EQ(s.MaxLineChars, 18);
  EXPECT_EQ(s.WordsPerCue, 3);
  EXPECT_EQ(s.AnimationEffect, "fade");
  EXPECT_EQ(s.FontFamily, "Impact");  // empty draft text keeps the base
  EXPECT_FALSE(s.Uppercase);          // booleans always taken
  EXPECT_EQ(s.FcMatchBin, "fcm");
}

TEST(CutDraftSubtitleStyle, JsonMembersInOrderWithOptionalTail) {
  CutDraftSubtitleStyle d;
  d.FontFamily = "Arial";
  d.FontSize = 60;
  nlohmann::ordered_json j = d;
  std::string keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys += it.key() + ",";
  EXPECT_EQ(keys,
            "fontFamily,fontColor,fontSize,fontBold,borderColor,borderWidth,shadowColor,shadowX,shadowY,uppercase,"
            "bottomMargin,topMargin,verticalPosition,lineSpacing,animationEffect,animationInMs,animationOutMs,"
            "boxEnabled,boxColor,boxBorderW,");
  d.PositionMode = "custom";
  d.CustomX = 0.5;
  d.CustomY = 0.6;
  d.MaxLineChars = 30;
  d.WordsPerCue = 2;
  d.CaptionMode = "highlight";
  d.HighlightColor = "#ffd400";
  d.HighlightBoxColor = "black@0.5";
  d.WordsOnScreen = 2;
  nlohmann::ordered_json full = d;
  EXPECT_EQ(full.size(), 29u);
  CutDraftSubtitleStyle back = nlohmann::json::parse(full.dump()).get<CutDraftSubtitleStyle>();
  EXPECT_EQ(back, d);
  EXPECT_THROW(nlohmann::json::parse(R"({"fontSize":"big"})").get<CutDraftSubtitleStyle>(), nlohmann::json::exception);
}

}  // namespace
}  // namespace brisklet::ffmpeg
