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

// Both the "--name value" and "--name=value" forms are read. Platforms are trimmed and lowercased,
// and a duplicate is dropped: "tiktok, Instagram,tiktok" becomes tiktok then instagram. Everything
// after "--" is an input even when it starts with dashes.
TEST(BatchOptions, ReadsEveryOption) {
  auto o = ParseOptions({"--output",    "/out",      "--language=pt", "--platforms", "tiktok, Instagram,tiktok",
                         "--max-clips", "2",         "--captions",    "off",         "--shard",
                         "1/3",         "--report",  "/r.json",       "--dry-run",   "--force",
                         "--json",      "--verbose", "a.mp4",         "--",          "--odd-name.mp4"});
  ASSERT_TRUE(o) << o.error().Text();
  EXPECT_EQ(o->outputDir, "/out");
  EXPECT_EQ(o->language, "pt");
  EXPECT_EQ(o->platforms, (std::vector<std::string>{"tiktok", "instagram"}));
  EXPECT_EQ(o->maxClips, 2);
  EXPECT_FALSE(o->captions);
  EXPECT_EQ(o->shardIndex, 1);
  EXPECT_EQ(o->shardCount, 3);
  EXPECT_EQ(o->reportPath, "/r.json");
  EXPECT_TRUE(o->dryRun && o->force && o->json && o->verbose);
  // Loudness is kept as the text given, such as "-16" or "off", and is empty when the option is
  // absent.
  EXPECT_EQ(ParseOptions({"--loudness", "-16", "a.mp4"})->loudness, "-16");
  EXPECT_EQ(ParseOptions({"--loudness=off", "a.mp4"})->loudness, "off");
  EXPECT_EQ(ParseOptions({"a.mp4"})->loudness, "") << "the setting decides";
  EXPECT_EQ(o->inputs, (std::vector<std::string>{"a.mp4", "--odd-name.mp4"}));
}

TEST(BatchOptions, FormatsAreCheckedAndKeptInOrder) {
  // Items are trimmed and a repeat is dropped, keeping first-seen order: " 1:1,9:16 ,1:1" gives
  // 1:1 then 9:16.
  auto o = ParseOptions({"--formats", " 1:1,9:16 ,1:1", "a.mp4"});
  ASSERT_TRUE(o) << o.error().Text();
  EXPECT_EQ(o->formats, (std::vector<std::string>{"1:1", "9:16"}));
  EXPECT_TRUE(ParseOptions({"a.mp4"})->formats.empty());  // the vertical clip, as before
  // One unknown item rejects the whole list, and the message lists the known formats.
  auto bad = ParseOptions({"--formats=9:16,2:3", "a.mp4"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "unknown output format \"2:3\" (known: 9:16, 4:5, 1:1, 16:9)");
  // A lone comma splits into empty items only, which counts as no formats at all.
  auto none = ParseOptions({"--formats", ",", "a.mp4"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "--formats needs at least one format");
}

TEST(BatchOptions, RefusesWhatItCannotUseWithAReason) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Each case pairs bad arguments with the exact error text. "3/3" fails because K must be below
  // N, and "1" fails for lacking the slash.
  const std::vector<Case> cases = {
      {{}, "no video or folder given"},
      {{"--max-clips", "0", "a.mp4"}, "--max-clips wants a number from 1, not \"0\""},
      {{"--max-clips", "3x", "a.mp4"}, "--max-clips wants a number from 1, not \"3x\""},
      {{"--shard", "3/3", "a.mp4"}, "--shard wants K/N with 0 <= K < N, not \"3/3\""},
      {{"--shard", "1", "a.mp4"}, "--shard wants K/N with 0 <= K < N, not \"1\""},
      {{"--platforms", "facebook", "a.mp4"}, "unknown platform \"facebook\""},
      {{"--platforms", " , ", "a.mp4"}, "--platforms needs at least one platform"},
      {{"--captions", "yes", "a.mp4"}, "--captions wants on or off, not \"yes\""},
      {{"--loudness", "-23", "a.mp4"}, "--loudness wants -14, -16 or off, not \"-23\""},
      {{"--bogus=1", "a.mp4"}, "unknown option --bogus"},
      {{"a.mp4", "--output"}, "--output needs a value"},
  };
  for (const Case& c : cases) {
    auto o = ParseOptions(c.args);
    ASSERT_FALSE(o) << c.error;
    EXPECT_EQ(o.error().Text(), c.error);
  }
  // --help alone is accepted with no inputs, unlike an empty argument list.
  auto help = ParseOptions({"--help"});
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->help);
}

TEST(BatchVideos, ShardsCoverEveryVideoOnce) {
  std::vector<fs::path> all;
  for (int i = 0; i < 7; ++i) all.push_back("/v/" + std::to_string(i) + ".mp4");
  std::vector<fs::path> seen;
  for (int k = 0; k < 3; ++k) {
    // Shard k takes the videos whose index leaves remainder k when divided by the count, so the
    // three shards interleave.
    auto part = ShardOf(all, k, 3);
    seen.insert(seen.end(), part.begin(), part.end());
  }
  // The shards interleave, so sorting is needed before comparing with the list, which was built in
  // already-sorted order.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, all);
  // Shard 1 of 3 over seven videos takes indices 1 and 4.
  EXPECT_EQ(ShardOf(all, 1, 3), (std::vector<fs::path>{"/v/1.mp4", "/v/4.mp4"}));
  // One video goes to shard 0, so shard 2 gets nothing.
  EXPECT_TRUE(ShardOf({all[0]}, 2, 3).empty());
}

// Each test gets a fresh temporary folder, removed with its contents after the test.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-batch-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, hence the writable buffer from tmpl.data().
    dir = ::mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(dir); }
  // The default text "x" keeps touched files non-empty.
  void Touch(const fs::path& p, const std::string& text = "x") { std::ofstream(p) << text; }
  fs::path dir;
};

TEST_F(TempDir, FoldersGiveTheirVideosSortedAndNamedFilesStay) {
  fs::create_directories(dir / "in" / "sub");
  for (const char* name : {"b.MP4", "a.mov", "notes.txt", ".hidden.mp4", "sub/c.mp4"}) Touch(dir / "in" / name);
  Touch(dir / "broken.bin");
  auto videos = CollectVideos({(dir / "in").string(), (dir / "broken.bin").string(), (dir / "in" / "a.mov").string()});
  ASSERT_TRUE(videos) << videos.error().Text();
  // From the folder, only top-level, non-hidden video files are taken, the extension matched
  // without regard to case, and sorted by name. broken.bin stays because it was named directly,
  // and a.mov, named twice, appears once.
  EXPECT_EQ(*videos, (std::vector<fs::path>{dir / "in" / "a.mov", dir / "in" / "b.MP4", dir / "broken.bin"}));
  auto missing = CollectVideos({(dir / "nope.mp4").string()});
  ASSERT_FALSE(missing);
  // A missing path fails the whole collection, naming the path.
  EXPECT_EQ(missing.error().Text(), (dir / "nope.mp4").string() + ": no such file or folder");
}

TEST(BatchRows, BestScoresFirstThenUnscoredInListOrder) {
  auto row = [](std::string title, std::optional<int64_t> score) {
    app::CutDraftRow r;
    r.ContextTitle = std::move(title);
    r.Score = score;
    return r;
  };
  // Scores go highest first, ties keep list order (b before e), and unscored rows follow in list
  // order. The limit of 4 then drops d.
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
  // Size and modification time are carried into the EarlierFailure unchanged.
  broken.sourceBytes = 12;
  broken.sourceModified = 345;
  broken.failures = {{"input", "not a readable video"}};
  VideoReport renderFailed;
  renderFailed.source = "/v/later.mp4";
  renderFailed.failures = {{"render", "instagram: exit status 1"}};
  r.videos = {good, broken, renderFailed};
  ASSERT_TRUE(WriteReport(dir / "batch-report-0-of-2.json", r));
  // A report that is not valid JSON is skipped without failing the read.
  Touch(dir / "batch-report-1-of-2.json", "{not json");

  EarlierWork earlier = ReadEarlierReports(dir);
  // Only the clip whose file still exists comes back, keyed by history id, both times and
  // platform.
  EXPECT_EQ(earlier.clips,
            (std::map<ClipKey, std::string>{{{"h1", 1000, 25000, "instagram"}, (dir / "kept.mp4").string()}}));
  ASSERT_EQ(earlier.unreadable.size(), 1u);  // a render failure is tried again
  const EarlierFailure& f = earlier.unreadable.at("/v/broken.mp4");
  EXPECT_EQ(f.sourceBytes, 12);
  EXPECT_EQ(f.sourceModified, 345);
  EXPECT_EQ(f.cause, "not a readable video");
}

// A scratch stream whose text can be read back.
struct Captured {
  std::FILE* f = std::tmpfile();
  ~Captured() { std::fclose(f); }
  // Flushes, takes the length from the current end, reads from the start, then seeks back to the
  // end so later writes append.
  std::string Text() const {
    std::fflush(f);
    std::string text(static_cast<size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fseek(f, 0, SEEK_END);
    return text;
  }
};

// One video of two: a log line while it transcribes, then its outcome and the run's summary.
void RunOneVideo(Progress& progress, const VideoReport& v) {
  // The zero-based index 0 of 2 is shown as [1/2].
  progress.VideoStart(0, 2, "/talks/talk.mp4");
  progress.Stage("transcribe", 50);
  progress.LogLine("ffmpeg -i talk.mp4 -vf crop out.mp4");
  progress.VideoDone(v);
  Report r;
  r.videos = {v};
  progress.Finished(r, "/out/batch-report.json");
}

TEST(BatchProgress, LogLinesOnTheTerminalOnlyWhenVerboseAndAlwaysInTheLog) {
  VideoReport v;
  v.source = "/talks/talk.mp4";
  v.clips = {ClipReport{}};
  // The bar starts with the position and file name, then the stage; the percentage follows.
  const std::string bar = "[1/2] talk.mp4 transcribe ";
  const std::string logLine = "ffmpeg -i talk.mp4 -vf crop out.mp4";

  {  // a terminal alone: the bars and the outcome, no log line
    Captured term;
    Progress progress({.terminal = term.f});
    RunOneVideo(progress, v);
    const std::string text = term.Text();
    // Each redraw starts with a carriage return and the erase-line escape, so it overwrites the
    // bar in place.
    EXPECT_NE(text.find("\r\033[K" + bar), std::string::npos) << text;
    EXPECT_EQ(text.find(logLine), std::string::npos) << text;
    EXPECT_NE(text.find("\r\033[K[1/2] talk.mp4: 1 clip\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1 succeeded, 0 failed, 0 skipped; report: /out/batch-report.json\n"), std::string::npos);
  }
  {  // --verbose: the log line above the bars, which are drawn again after it
    Captured term;
    Progress progress({.terminal = term.f, .verbose = true});
    RunOneVideo(progress, v);
    const std::string text = term.Text();
    const size_t logged = text.find("\r\033[K" + logLine + "\n");
    ASSERT_NE(logged, std::string::npos) << text;
    // Searching backwards from the log line finds a bar drawn before it.
    EXPECT_NE(text.rfind(bar, logged), std::string::npos) << "no bar before the line";
    EXPECT_NE(text.find("\r\033[K" + bar, logged), std::string::npos) << "the bar is not drawn again after the line";
  }
  {  // error stream sent to a file from a terminal: bars on the terminal, plain lines in the file
    Captured term, log;
    Progress progress({.terminal = term.f, .lines = log.f});
    RunOneVideo(progress, v);
    const std::string t = term.Text(), l = log.Text();
    EXPECT_NE(t.find(bar), std::string::npos) << t;
    EXPECT_EQ(t.find(logLine), std::string::npos) << t;
    EXPECT_NE(t.find("[1/2] talk.mp4: 1 clip\n"), std::string::npos) << t;
    // The plain-lines stream gets no escape sequences at all.
    EXPECT_EQ(l.find('\033'), std::string::npos) << l;
    // The file gets one line per event, with the full source path on start and the stage with its
    // percentage.
    EXPECT_EQ(l, "[1/2] /talks/talk.mp4\n[1/2] transcribe 50%\n" + logLine +
                     "\n[1/2] talk.mp4: 1 clip\n1 succeeded, 0 failed, 0 skipped; report: /out/batch-report.json\n");
  }
}

TEST(BatchProgress, OutputsFollowWhereTheErrorStreamGoes) {
  Captured file, tty;
  // With both flags true, JSON output goes to the given stdout.
  EXPECT_EQ(OutputsFor(true, true, stdout, file.f, tty.f).json, stdout);
  // With both flags false, there is no JSON stream, the bars go to the terminal handle and plain
  // lines go to the file.
  const ProgressOutputs redirected = OutputsFor(false, false, stdout, file.f, tty.f);
  EXPECT_EQ(redirected.json, nullptr);
  EXPECT_EQ(redirected.terminal, tty.f);
  EXPECT_EQ(redirected.lines, file.f);
  // With no terminal handle, there are no bars, and plain lines still go to the file.
  const ProgressOutputs noTerminal = OutputsFor(false, true, stdout, file.f, nullptr);
  EXPECT_EQ(noTerminal.terminal, nullptr);
  EXPECT_EQ(noTerminal.lines, file.f);
}

TEST(BatchReport, AnInterruptedVideoIsToldOnceAndCountedAsInterrupted) {
  auto video = [](std::string name) {
    VideoReport v;
    v.source = "/talks/" + name;
    return v;
  };
  VideoReport done = video("a.mp4"), failed = video("b.mp4"), skipped = video("c.mp4"), stopped = video("d.mp4");
  failed.failures = {{"render", "exit status 1"}};
  skipped.skipped = true;
  skipped.failures = {{"input", "not a readable video"}};
  stopped.interrupted = true;
  Report r;
  r.interrupted = true;
  r.videos = {done, failed, skipped, stopped};
  // Each video falls in exactly one bucket; the skipped one counts as skipped though it also has a
  // failure.
  EXPECT_EQ(Count(r), (Tally{.succeeded = 1, .failed = 1, .skipped = 1, .interrupted = 1}));
  const auto j = ReportJSON(r);
  EXPECT_EQ(j["succeeded"], 1);
  EXPECT_EQ(j["failed"], 1);
  EXPECT_EQ(j["interruptedVideos"], 1);
  EXPECT_EQ(j["videos"][3]["status"], "interrupted");
  // An interrupted video is reported by status alone, with no failure entries.
  EXPECT_TRUE(j["videos"][3]["failures"].empty());

  Captured term;
  Progress progress({.terminal = term.f});
  progress.VideoStart(3, 4, stopped.source);
  progress.VideoDone(stopped);
  progress.Finished(r, "/r.json");
  const std::string text = term.Text();
  // An interrupted run prefixes its summary with "interrupted:" and adds the interrupted count.
  EXPECT_EQ(text,
            "\r\033[K[4/4] d.mp4: interrupted\n"
            "\r\033[Kinterrupted: 1 succeeded, 1 failed, 1 skipped, 1 interrupted; report: /r.json\n");
}

TEST_F(TempDir, FoldersWithoutVideosAreNamed) {
  fs::create_directories(dir / "empty");
  fs::create_directories(dir / "talks");
  Touch(dir / "empty" / "notes.txt", "x");
  Touch(dir / "talks" / "a.mp4", "x");
  std::vector<fs::path> empty;
  // Folders with no videos are added to the second argument rather than causing an error.
  auto videos = CollectVideos({(dir / "empty").string(), (dir / "talks").string()}, &empty);
  ASSERT_TRUE(videos) << videos.error().Text();
  EXPECT_EQ(*videos, (std::vector<fs::path>{dir / "talks" / "a.mp4"}));
  EXPECT_EQ(empty, (std::vector<fs::path>{dir / "empty"}));
}

}  // namespace
}  // namespace brisklet::batch
