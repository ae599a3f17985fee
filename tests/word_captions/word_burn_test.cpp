// Word-by-word captions burned by the real ffmpeg into 1080x1920 frames: the lit word moves along
// the line where the layout put it, karaoke keeps earlier words lit, pop never shows more than its
// words at once, and hostile words are drawn literally.
//   BRISKLET_SUBTITLE_FRAMES_DIR=<dir> keeps PNG frames for a look by eye.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/process.h"
#include "infrastructure/ffmpeg/captions/drawtext.h"
#include "infrastructure/ffmpeg/wordcaptions/word_filter.h"

namespace brisklet::wordcaptions {
namespace {

namespace fs = std::filesystem;
using ffmpeg::SubtitleCue;
using ffmpeg::SubtitleStyle;

constexpr int kW = 1080;
constexpr int kH = 1920;
constexpr int kBand = 500;  // the bottom rows, where the captions sit

struct Rgb {
  int r, g, b;
};

// Pixel tests with room for the encoder-free but anti-aliased edges of glyphs.
bool isRed(Rgb p) { return p.r > 200 && p.g < 70 && p.b < 70; }
bool isWhite(Rgb p) { return p.r > 215 && p.g > 215 && p.b > 215; }
bool isGreen(Rgb p) { return p.g > 200 && p.r < 70 && p.b < 70; }

struct Frame {
  std::string rgb;  // the bottom band, rgb24
  Rgb at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * kW + x) * 3;
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
            static_cast<unsigned char>(rgb[i + 2])};
  }
  template <typename Pred>
  int count(Pred p) const {
    int n = 0;
    for (int y = 0; y < kBand; ++y)
      for (int x = 0; x < kW; ++x) n += p(at(x, y)) ? 1 : 0;
    return n;
  }
  // Leftmost and rightmost columns holding a matching pixel; {-1, -1} when none.
  template <typename Pred>
  std::pair<int, int> columns(Pred p) const {
    int lo = -1, hi = -1;
    for (int x = 0; x < kW; ++x) {
      for (int y = 0; y < kBand; ++y) {
        if (!p(at(x, y))) continue;
        if (lo < 0) lo = x;
        hi = x;
        break;
      }
    }
    return {lo, hi};
  }
  // Runs of columns holding text (anything but the background) separated by at least gap columns.
  int clusters(int gap) const {
    int n = 0, blank = gap;
    for (int x = 0; x < kW; ++x) {
      bool ink = false;
      for (int y = 0; y < kBand && !ink; ++y) {
        Rgb p = at(x, y);
        ink = std::abs(p.r - 0x33) + std::abs(p.g - 0x66) + std::abs(p.b - 0x99) > 60;
      }
      if (ink && blank >= gap) ++n;
      blank = ink ? 0 : blank + 1;
    }
    return n;
  }
};

class WordBurn : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LookPath("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
    dir_ = fs::temp_directory_path() / ("word_burn_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  std::string ffmpeg(std::vector<std::string> args) {
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions opts;
    opts.argv = argv;
    ProcessResult r = RunProcess(Context::Background(), opts);
    EXPECT_TRUE(r.status.has_value()) << (r.status ? "" : r.status.error().Text()) << "\n" << r.stderr_text;
    return r.stdout_text;
  }

  // The bottom band of the frame at time t of the filter over a plain 1080x1920 background. The
  // filter runs on the whole frame, as in a render; only the band is read back.
  Frame frameAt(const std::string& filter, double t, const std::string& keepName = "") {
    const std::string source = fmt::format("color=c=0x336699:s={}x{}:r=20:d={:.2f}", kW, kH, t + 0.2);
    const std::string graph = fmt::format("{},trim=start={:.3f},crop={}:{}:0:{}", filter, t, kW, kBand, kH - kBand);
    if (const char* keepDir = std::getenv("BRISKLET_SUBTITLE_FRAMES_DIR"); keepDir && !keepName.empty()) {
      fs::create_directories(keepDir);
      ffmpeg({"-f", "lavfi", "-i", source, "-vf", graph, "-frames:v", "1", (fs::path(keepDir) / keepName).string()});
    }
    return Frame{ffmpeg(
        {"-f", "lavfi", "-i", source, "-vf", graph, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"})};
  }

  fs::path dir_;
};

SubtitleStyle wordStyle(const std::string& mode) {
  SubtitleStyle s = ffmpeg::baseSubtitleStyle;
  s.FontFamily = "DejaVu Sans";
  s.FontBold = true;
  s.FontSize = 72;
  s.FontColor = "white";
  s.HighlightColor = "0xFF0000";
  s.BorderWidth = 4;
  s.CaptionMode = mode;
  return s;
}

const std::vector<SubtitleCue> kLine = {
    {0, 3000, "one two three", 0, 0, {{0, 900, "one"}, {1000, 1900, "two"}, {2000, 2900, "three"}}}};

// The planned word boxes, for comparing the burned pixels with the numbers the preview draws from.
std::vector<PlacedWord> planned(const std::vector<SubtitleCue>& cues, const SubtitleStyle& style) {
  const SubtitleStyle s = ffmpeg::sanitizeStyle(style);
  auto metrics = GlyphMetrics::Shared(StyleFontFile(s));
  EXPECT_TRUE(metrics.has_value());
  std::vector<PlacedWord> out;
  for (const CaptionScreen& screen : PlanScreens(cues, s, **metrics)) {
    out.insert(out.end(), screen.Words.begin(), screen.Words.end());
  }
  return out;
}

TEST_F(WordBurn, HighlightLightsEachWordInTurnWhereTheLayoutPutsIt) {
  const SubtitleStyle style = wordStyle("highlight");
  const std::string filter = BuildCaptionFilter(kLine, style);
  const std::vector<PlacedWord> words = planned(kLine, style);
  ASSERT_EQ(words.size(), 3u);
  int previousLeft = -1;
  for (size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(words[i].Word.Text);
    const Frame f = frameAt(filter, 0.45 + static_cast<double>(i), fmt::format("highlight_{}.png", i));
    const auto [lo, hi] = f.columns(isRed);
    ASSERT_GE(lo, 0) << "no lit word";
    EXPECT_GT(lo, previousLeft);
    previousLeft = lo;
    // The lit pixels lie on the planned word, within 3 % of the frame width.
    EXPECT_NEAR(lo, words[i].X, 0.03 * kW);
    EXPECT_NEAR(hi, words[i].X + words[i].Width, 0.03 * kW);
    // The other words stay in the base colour, on both sides of the lit one as the order says.
    const auto [wlo, whi] = f.columns(isWhite);
    ASSERT_GE(wlo, 0);
    if (i > 0) {
      EXPECT_LT(wlo, lo);
    }
    if (i + 1 < words.size()) {
      EXPECT_GT(whi, hi);
    }
  }
}

// The highlight box sits behind the lit word only, with its corners rounded off.
TEST_F(WordBurn, HighlightBoxIsRoundedAndFollowsTheLitWord) {
  SubtitleStyle style = wordStyle("highlight");
  style.HighlightBoxColor = "0x00FF00";
  const std::string filter = BuildCaptionFilter(kLine, style);
  const std::vector<PlacedWord> words = planned(kLine, style);
  ASSERT_EQ(words.size(), 3u);
  const Frame f = frameAt(filter, 1.45, "highlight_box.png");
  const LineBox& b = words[1].Box;
  const int top = static_cast<int>(b.Y) - (kH - kBand);
  ASSERT_GE(top, 0);
  ASSERT_LE(top + b.H, kBand);
  const auto at = [&](int64_t x, int64_t y) { return f.at(static_cast<int>(b.X + x), top + static_cast<int>(y)); };
  // The padding around the text, in the middle of each side, holds the box colour.
  EXPECT_TRUE(isGreen(at(3, b.H / 2)));
  EXPECT_TRUE(isGreen(at(b.W - 4, b.H / 2)));
  EXPECT_TRUE(isGreen(at(b.W / 2, 2)));
  // The corners do not.
  for (const auto& [x, y] : {std::pair<int64_t, int64_t>{1, 1}, {b.W - 2, 1}, {1, b.H - 2}, {b.W - 2, b.H - 2}}) {
    SCOPED_TRACE(fmt::format("corner {},{}", x, y));
    EXPECT_FALSE(isGreen(at(x, y)));
  }
  // Only the lit word has a box: its green columns are the box's.
  const auto [lo, hi] = f.columns(isGreen);
  EXPECT_NEAR(lo, b.X, 2);
  EXPECT_NEAR(hi, b.X + b.W - 1, 2);
}

// Right-to-left lines run from the right, and joined Arabic letters are measured in the forms
// drawn: the lit pixels cover the planned word in every script.
TEST_F(WordBurn, LitWordSitsOnThePlannedWordInEveryScript) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    bool rightToLeft;
  };
  const std::vector<Case> cases = {
      {"latin", {"Quick", "brown", "foxes"}, false},
      {"hebrew", {"שלום", "עולם", "יפה"}, true},
      {"arabic", {"مرحبا", "بكم", "سلام"}, true},
  };
  const SubtitleStyle style = wordStyle("highlight");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<SubtitleCue> cues = {
        {0,
         3000,
         c.words[0] + " " + c.words[1] + " " + c.words[2],
         0,
         0,
         {{0, 900, c.words[0]}, {1000, 1900, c.words[1]}, {2000, 2900, c.words[2]}}}};
    const std::string filter = BuildCaptionFilter(cues, style);
    const std::vector<PlacedWord> words = planned(cues, style);
    ASSERT_EQ(words.size(), 3u);
    for (size_t i = 0; i < words.size(); ++i) {
      SCOPED_TRACE(words[i].Word.Text);
      if (i > 0) {
        EXPECT_EQ(words[i].X < words[i - 1].X, c.rightToLeft) << "words run the wrong way";
      }
      const auto [lo, hi] =
          frameAt(filter, 0.45 + static_cast<double>(i), fmt::format("{}_{}.png", c.name, i)).columns(isRed);
      ASSERT_GE(lo, 0) << "no lit word";
      // Within the glyphs' side bearings and the border.
      EXPECT_NEAR(lo, words[i].X, 10);
      EXPECT_NEAR(hi, words[i].X + words[i].Width, 10);
    }
  }
}

TEST_F(WordBurn, KaraokeKeepsEarlierWordsLit) {
  const SubtitleStyle style = wordStyle("karaoke");
  const std::string filter = BuildCaptionFilter(kLine, style);
  const std::vector<PlacedWord> words = planned(kLine, style);
  ASSERT_EQ(words.size(), 3u);
  const Frame second = frameAt(filter, 1.45, "karaoke_1.png");
  EXPECT_NEAR(second.columns(isRed).first, words[0].X, 0.03 * kW);
  EXPECT_NEAR(second.columns(isRed).second, words[1].X + words[1].Width, 0.03 * kW);
  EXPECT_GT(second.count(isWhite), 0) << "the word not yet spoken stays in the base colour";
  const Frame last = frameAt(filter, 2.45, "karaoke_2.png");
  EXPECT_NEAR(last.columns(isRed).second, words[2].X + words[2].Width, 0.03 * kW);
  EXPECT_LT(last.count(isWhite), 50) << "every word is lit by the last one";
}

TEST_F(WordBurn, PopNeverShowsMoreThanItsWordsOnScreen) {
  const std::vector<SubtitleCue> cues = {
      {0,
       2600,
       "a bb ccc dd e",
       0,
       0,
       {{0, 400, "a"}, {500, 900, "bb"}, {1000, 1400, "ccc"}, {1500, 1900, "dd"}, {2000, 2400, "e"}}}};
  for (int64_t perScreen : {1, 2}) {
    SubtitleStyle style = wordStyle("pop");
    style.WordsOnScreen = perScreen;
    const std::string filter = BuildCaptionFilter(cues, style);
    // The middle of every word, and just after each word starts (where groups change).
    for (double t : {0.02, 0.2, 0.52, 0.7, 1.02, 1.2, 1.52, 1.7, 2.02, 2.2}) {
      SCOPED_TRACE(fmt::format("{} per screen at {:.2f}s", perScreen, t));
      const Frame f = frameAt(filter, t);
      const int shown = f.clusters(14);
      EXPECT_GE(shown, 1);
      EXPECT_LE(shown, perScreen);
    }
  }
  // The active word is briefly larger: more lit pixels early in its span than later.
  SubtitleStyle style = wordStyle("pop");
  style.WordsOnScreen = 1;
  const std::string filter = BuildCaptionFilter(cues, style);
  EXPECT_GT(frameAt(filter, 1.05, "pop_scaled.png").count(isRed), frameAt(filter, 1.30).count(isRed) * 1.2);
}

// While a word is scaled up it keeps at least a space to the words beside it, in every script
// and with words of any length; the words themselves never overlap.
TEST_F(WordBurn, PopWordKeepsASpaceToItsNeighbours) {
  const std::vector<std::string> lines = {"back for the", "the herbs", "a extraordinary b", "I W i", "שלום עולם טוב"};
  for (const std::string& text : lines) {
    SCOPED_TRACE(text);
    std::vector<ffmpeg::CueWord> timings;
    int64_t at = 0;
    std::istringstream split(text);
    for (std::string w; split >> w;) {
      timings.push_back({at, at + 400, w});
      at += 500;
    }
    const SubtitleStyle style = ffmpeg::sanitizeStyle(wordStyle("pop"));
    auto metrics = GlyphMetrics::Shared(StyleFontFile(style));
    ASSERT_TRUE(metrics.has_value());
    const auto screens = PlanScreens({{0, at, text, 0, 0, timings}}, style, **metrics);
    ASSERT_EQ(screens.size(), 1u);
    const CaptionScreen& screen = screens[0];
    const int64_t space = (*metrics)->Advance(" ", screen.FontSize);
    // Each word's span at rest, in order along the line.
    std::vector<std::pair<int64_t, int64_t>> rest;
    for (const PlacedWord& w : screen.Words) rest.emplace_back(w.X, w.X + w.Width);
    std::sort(rest.begin(), rest.end());
    for (size_t active = 0; active < screen.Words.size(); ++active) {
      const PlacedWord& p = screen.Words[active];
      const int64_t popWidth = (*metrics)->Advance(p.Word.Text, p.PopSize);
      std::vector<std::pair<int64_t, int64_t>> spans;
      for (const PlacedWord& w : screen.Words) {
        spans.push_back(&w == &p ? std::pair{w.PopX, w.PopX + popWidth} : std::pair{w.X, w.X + w.Width});
      }
      std::sort(spans.begin(), spans.end());
      for (size_t k = 1; k < spans.size(); ++k) {
        EXPECT_GE(spans[k].first - spans[k - 1].second, space) << p.Word.Text << " scaled up, gap " << k;
      }
      // Scaled up around where it rests.
      EXPECT_LE(p.PopX, p.X);
      EXPECT_GE(p.PopX + popWidth, p.X + p.Width);
    }
  }
  // Burned: while "for" is scaled up the three words are still three separate runs of ink.
  const std::vector<SubtitleCue> cues = {
      {0, 1500, "back for the", 0, 0, {{0, 400, "back"}, {500, 900, "for"}, {1000, 1400, "the"}}}};
  const Frame f = frameAt(BuildCaptionFilter(cues, wordStyle("pop")), 0.52, "pop_spaced.png");
  EXPECT_EQ(f.clusters(12), 3);
}

// Every word drawn from the text option shows the same pixels as the word read from a file with
// expansion off, so no quote, backslash, percent sign, colon or brace changes what is drawn.
TEST_F(WordBurn, HostileWordsAreDrawnLiterally) {
  const std::vector<std::string> texts = {
      "Time: 10:30, 50% off",
      "It's \\ {back}slash",
      "%{pts} %{localtime} %%",
      "x':fontsize=300:text='HACKED",
      "a,drawbox=c=red:t=fill",
      "{\\b1}bold? \\N",
      "🎬 emoji ok",
      "שלום עולם",
      "مرحبا بكم",
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    const std::vector<SubtitleCue> cues = {{0, 2000, texts[i], 0, 0, {}}};
    const SubtitleStyle style = wordStyle("highlight");
    const std::string filter = BuildCaptionFilter(cues, style);
    std::string reference = filter;
    size_t k = 0;
    for (const PlacedWord& w : planned(cues, style)) {
      const fs::path file = dir_ / fmt::format("word{}_{}.txt", i, k++);
      std::ofstream(file, std::ios::binary) << w.Word.Text;
      const std::string option = "text='" + ffmpeg::escapeDrawtextText(w.Word.Text) + "':";
      const std::string literal = "textfile='" + file.string() + "':expansion=none:";
      ASSERT_NE(reference.find(option), std::string::npos) << filter;
      for (size_t at = reference.find(option); at != std::string::npos; at = reference.find(option, at)) {
        reference.replace(at, option.size(), literal);
        at += literal.size();
      }
    }
    const Frame burned = frameAt(filter, 0.3, fmt::format("hostile_{}.png", i));
    EXPECT_TRUE(burned.rgb == frameAt(reference, 0.3).rgb) << "burned words differ from the literal words";
    EXPECT_GT(burned.count(isRed) + burned.count(isWhite), 0) << "nothing was drawn";
  }
}

TEST_F(WordBurn, LongLinesWrapInsideTheFrame) {
  const std::vector<SubtitleCue> cues = {
      {0, 2000, "an extraordinarily long caption line that cannot fit on one row", 0, 0, {}}};
  const SubtitleStyle style = wordStyle("highlight");
  for (const PlacedWord& w : planned(cues, style)) {
    EXPECT_GE(w.X, kSidePadding);
    EXPECT_LE(w.X + w.Width, kW - kSidePadding);
  }
  const auto [lo, hi] = frameAt(BuildCaptionFilter(cues, style), 0.5, "wrapped.png").columns(isWhite);
  EXPECT_GT(lo, 0);
  EXPECT_LT(hi, kW - 1);
}

TEST_F(WordBurn, ClassicModeKeepsTheWholeCueChain) {
  for (const std::string mode : {"", "classic", "unknown"}) {
    SubtitleStyle style = wordStyle(mode);
    EXPECT_EQ(BuildCaptionFilter(kLine, style), ffmpeg::BuildDrawtextFilter(kLine, style)) << mode;
  }
}

}  // namespace
}  // namespace brisklet::wordcaptions
