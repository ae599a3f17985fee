// The batch command line, the share of videos a task takes, the choice of cuts, what earlier
// reports tell a new run, and log lines beside the progress display.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/batch/options.h"
#include "app/batch/progress.h"
#include "app/batch/report.h"
#include "app/batch/steps.h"
#include "app/batch/videos.h"

namespace brisklet::batch {
namespace {

namespace fs = std::filesystem;

TEST(BatchOptions, ReadsEveryOption) {
  auto o = ParseOptions({"--output", "/out", "--language=pt", "--platforms", "tiktok, Instagram,tiktok", "--max-clips",
                         "2", "--captions", "off", "--shard", "1/3", "--report", "/r.json", "--dry-run", "--force",
                         "--json", "a.mp4", "--", "--odd-name.mp4"});
  ASSERT_TRUE(o) << o.error().Text();
  EXPECT_EQ(o->outputDir, "/out");
  EXPECT_EQ(o->language, "pt");
  EXPECT_EQ(o->platforms, (std::vector<std::string>{"tiktok", "instagram"}));
  EXPECT_EQ(o->maxClips, 2);
  EXPECT_FALSE(o->captions);
  EXPECT_EQ(o->shardIndex, 1);
  EXPECT_EQ(o->shardCount, 3);
  EXPECT_EQ(o->reportPath, "/r.json");
  EXPECT_TRUE(o->dryRun && o->force && o->json);
  EXPECT_EQ(o->inputs, (std::vector<std::string>{"a.mp4", "--odd-name.mp4"}));
}

TEST(BatchOptions, RefusesWhatItCannotUseWithAReason) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, "no video or folder given"},
      {{"--max-clips", "0", "a.mp4"}, "--max-clips wants a number from 1, not \"0\""},
      {{"--max-clips", "3x", "a.mp4"}, "--max-clips wants a number from 1, not \"3x\""},
      {{"--shard", "3/3", "a.mp4"}, "--shard wants K/N with 0 <= K < N, not \"3/3\""},
      {{"--shard", "1", "a.mp4"}, "--shard wants K/N with 0 <= K < N, not \"1\""},
      {{"--platforms", "facebook", "a.mp4"}, "unknown platform \"facebook\""},
      {{"--platforms", " , ", "a.mp4"}, "--platforms needs at least one platform"},
      {{"--captions", "yes", "a.mp4"}, "--captions wants on or off, not \"yes\""},
      {{"--bogus=1", "a.mp4"}, "unknown option --bogus"},
      {{"a.mp4", "--output"}, "--output needs a value"},
  };
  for (const Case& c : cases) {
    auto o = ParseOptions(c.args);
    ASSERT_FALSE(o) << c.error;
    EXPECT_EQ(o.error().Text(), c.error);
  }
  auto help = ParseOptions({"--help"});
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->help);
}

TEST(BatchVideos, ShardsCoverEveryVideoOnce) {
  std::vector<fs::path> all;
  for (int i = 0; i < 7; ++i) all.push_back("/v/" + std::to_string(i) + ".mp4");
  std::vector<fs::path> seen;
  for (int k = 0; k < 3; ++k) {
    auto part = ShardOf(all, k, 3);
    seen.insert(seen.end(), part.begin(), part.end());
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, all);
  EXPECT_EQ(ShardOf(all, 1, 3), (std::vector<fs::path>{"/v/1.mp4", "/v/4.mp4"}));
  EXPECT_TRUE(ShardOf({all[0]}, 2, 3).empty());
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-batch-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(dir); }
  void Touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }
  fs::path dir;
};

TEST_F(TempDir, FoldersGiveTheirVideosSortedAndNamedFilesStay) {
  fs::create_directories(dir / "in" / "sub");
  for (const char* name : {"b.MP4", "a.mov", "notes.txt", ".hidden.mp4", "sub/c.mp4"}) Touch(dir / "in" / name);
  Touch(dir / "broken.bin");
  auto videos = CollectVideos({(dir / "in").string(), (dir / "broken.bin").string(), (dir / "in" / "a.mov").string()});
  ASSERT_TRUE(videos) << videos.error().Text();
  EXPECT_EQ(*videos, (std::vector<fs::path>{dir / "in" / "a.mov", dir / "in" / "b.MP4", dir / "broken.bin"}));
  auto missing = CollectVideos({(dir / "nope.mp4").string()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), (dir / "nope.mp4").string() + ": no such file or folder");
}

TEST(BatchRows, BestScoresFirstThenUnscoredInListOrder) {
  auto row = [](std::string title, std::optional<int64_t> score) {
    app::CutDraftRow r;
    r.ContextTitle = std::move(title);
    r.Score = score;
    return r;
  };
  auto best = BestRows({row("a", std::nullopt), row("b", 40), row("c", 90), row("d", std::nullopt), row("e", 40)}, 4);
  std::vector<std::string> titles;
  for (const auto& r : best) titles.push_back(r.ContextTitle);
  EXPECT_EQ(titles, (std::vector<std::string>{"c", "b", "e", "a"}));
}

TEST_F(TempDir, EarlierReportsGiveClipsStillOnDiskAndUnreadableSources) {
  Touch(dir / "kept.mp4");
  Report r;
  VideoReport good;
  good.source = "/v/good.mp4";
  good.historyId = "h1";
  good.clips = {{"t", 1000, 25000, 80, "instagram", (dir / "kept.mp4").string(), false},
                {"t", 1000, 25000, 80, "tiktok", (dir / "deleted.mp4").string(), false}};
  VideoReport broken;
  broken.source = "/v/broken.mp4";
  broken.sourceBytes = 12;
  broken.sourceModified = 345;
  broken.failures = {{"input", "not a readable video"}};
  VideoReport renderFailed;
  renderFailed.source = "/v/later.mp4";
  renderFailed.failures = {{"render", "instagram: exit status 1"}};
  r.videos = {good, broken, renderFailed};
  ASSERT_TRUE(WriteReport(dir / "batch-report-0-of-2.json", r));
  Touch(dir / "batch-report-1-of-2.json", "{not json");

  EarlierWork earlier = ReadEarlierReports(dir);
  EXPECT_EQ(earlier.clips,
            (std::map<ClipKey, std::string>{{{"h1", 1000, 25000, "instagram"}, (dir / "kept.mp4").string()}}));
  ASSERT_EQ(earlier.unreadable.size(), 1u);  // a render failure is tried again
  const EarlierFailure& f = earlier.unreadable.at("/v/broken.mp4");
  EXPECT_EQ(f.sourceBytes, 12);
  EXPECT_EQ(f.sourceModified, 345);
  EXPECT_EQ(f.cause, "not a readable video");
}

// What the error stream shows for a log line written while a video's stage is under way.
std::string LoggedMidStage(Look look) {
  std::FILE* err = std::tmpfile();
  Progress progress(look, stdout, err);
  progress.VideoStart(0, 2, "/talks/talk.mp4");
  progress.Stage("transcribe", 50);
  progress.LogLine("whisper: window 2 of 3");
  std::fflush(err);
  std::string text(static_cast<size_t>(std::ftell(err)), '\0');
  std::rewind(err);
  text.resize(std::fread(text.data(), 1, text.size(), err));
  std::fclose(err);
  return text;
}

TEST(BatchProgress, LogLinesGoAboveTheBarsWhichAreDrawnAgain) {
  const std::string bars = LoggedMidStage(Look::kBars);
  const std::string bar = "[1/2] talk.mp4 transcribe ";
  const size_t logged = bars.find("\r\033[Kwhisper: window 2 of 3\n");
  ASSERT_NE(logged, std::string::npos) << bars;
  EXPECT_NE(bars.rfind(bar, logged), std::string::npos) << "no bar before the line";
  EXPECT_NE(bars.find("\r\033[K" + bar, logged), std::string::npos) << "the bar is not drawn again after the line";

  // Plain lines for a log file: the log line as it is, no terminal codes.
  const std::string lines = LoggedMidStage(Look::kLines);
  EXPECT_EQ(lines.find('\033'), std::string::npos) << lines;
  EXPECT_NE(lines.find("\nwhisper: window 2 of 3\n"), std::string::npos) << lines;
}

}  // namespace
}  // namespace brisklet::batch
