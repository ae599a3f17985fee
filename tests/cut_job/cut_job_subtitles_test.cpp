// Where each range's captions come from: editor cues, stored word timings, or a transcription of
// the rendered clip; and when burning is switched off instead.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/render/cut_job_subtitles.h"
#include "base/process.h"
#include "fakes/captured_log.h"

namespace brisklet::app {
namespace {

namespace fs = std::filesystem;

// This range burns captions but carries no cues or style, leaving applySubtitlesToCutRanges to
// decide where its captions come from.
ffmpeg::TimeRange Burning(int64_t start, int64_t end) {
  ffmpeg::TimeRange r;
  r.StartMs = start;
  r.EndMs = end;
  r.BurnSubtitles = true;
  return r;
}

// The words are in absolute source milliseconds. AudioStartOffsetMs is set because a record
// without it counts as old and gets no captions.
entity::TranscriptionHistoryRecord Record() {
  entity::TranscriptionHistoryRecord rec;
  rec.ID = "rec-1";
  rec.AudioStartOffsetMs = 0;
  rec.Words = {{"alpha", 1000, 1400}, {"beta", 1500, 1900}, {"gamma", 3000, 3400}, {"delta", 6000, 6400}};
  return rec;
}

// Each test gets its own temporary folder. TearDown also unsets FAKE_WHISPER_SCRIPT, which one
// test sets, so it cannot reach later tests.
class CutJobSubtitles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brisklet-jobsubs-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
  }
  void TearDown() override {
    unsetenv("FAKE_WHISPER_SCRIPT");
    fs::remove_all(dir);
  }
  fs::path dir;
  config::Config cfg;
  SubtitleTranscribeEnv env;
};

TEST_F(CutJobSubtitles, NothingToBurnTouchesNothing) {
  cfg.FontsDir = (dir / "missing-fonts").string();
  ffmpeg::TimeRange r = Burning(0, 1000);
  r.BurnSubtitles = false;
  std::vector<ffmpeg::TimeRange> ranges{r};
  fakes::CapturedLog log;
  auto rec = Record();
  applySubtitlesToCutRanges(ranges, &rec, std::nullopt, std::nullopt, cfg, {}, env);
  EXPECT_TRUE(ranges[0].Cues.empty());
  EXPECT_FALSE(ranges[0].Style);
  EXPECT_EQ(log.Count("fonts dir"), 0);  // the fonts folder was not even checked
}

// A missing fonts folder switches burning off in every range, including one with its own cues, and
// is logged once for the whole call.
TEST_F(CutJobSubtitles, InvalidFontsFolderStopsBurningEverywhere) {
  cfg.FontsDir = (dir / "missing-fonts").string();
  ffmpeg::TimeRange edited = Burning(0, 2000);
  edited.Cues = {{0, 500, "mine", 0, 0}};
  std::vector<ffmpeg::TimeRange> ranges{edited, Burning(3000, 5000)};
  fakes::CapturedLog log;
  auto rec = Record();
  applySubtitlesToCutRanges(ranges, &rec, std::nullopt, std::nullopt, cfg, {}, env);
  EXPECT_FALSE(ranges[0].BurnSubtitles);
  EXPECT_FALSE(ranges[1].BurnSubtitles);
  EXPECT_EQ(log.Count("applySubtitles: fonts dir \"" + cfg.FontsDir + "\" invalid ("), 1);
}

TEST_F(CutJobSubtitles, EditorCuesWinThenStoredWordsFillTheRest) {
  ffmpeg::TimeRange edited = Burning(0, 8000);
  // Editor cues are taken as already in clip time after the removals: they are kept exactly as
  // given and not shifted again by the 100–200 removal.
  edited.Cues = {{0, 700, "edited text", 0, 0}};
  edited.RemovalIntervals = {{100, 200}};
  ffmpeg::TimeRange built = Burning(1000, 8000);
  built.RemovalIntervals = {{1500, 4500}};  // removes gamma (3000-3400 absolute is 2000-2400 relative)
  std::vector<ffmpeg::TimeRange> ranges{edited, built};
  // The job style fills ranges whose per-range slot is empty; range 0 has nullopt and gets red,
  // range 1 has its own blue.
  ffmpeg::CutDraftSubtitleStyle jobStyle;
  jobStyle.FontColor = "red";
  ffmpeg::CutDraftSubtitleStyle rangeStyle;
  rangeStyle.FontColor = "blue";
  fakes::CapturedLog log;
  auto rec = Record();
  // The third argument is a configuration load error (none here); the second to last is the
  // per-range styles, parallel to `ranges`.
  applySubtitlesToCutRanges(ranges, &rec, std::nullopt, jobStyle, cfg, {std::nullopt, rangeStyle}, env);

  EXPECT_EQ(ranges[0].Cues, (std::vector<ffmpeg::SubtitleCue>{{0, 700, "edited text", 0, 0}}));
  ASSERT_TRUE(ranges[0].Style);
  EXPECT_EQ(ranges[0].Style->FontColor, "red");
  EXPECT_EQ(log.Count("[subtitle burn] range #0: using 1 custom cues from preview (already compressed, removals=1)"),
            1);

  ASSERT_TRUE(ranges[1].BurnSubtitles);
  ASSERT_TRUE(ranges[1].Style);
  EXPECT_EQ(ranges[1].Style->FontColor, "blue");
  std::string text;
  for (const auto& c : ranges[1].Cues) text += c.Text + " ";
  EXPECT_NE(text.find("alpha"), std::string::npos);
  EXPECT_NE(text.find("delta"), std::string::npos);
  EXPECT_EQ(text.find("gamma"), std::string::npos);
  ASSERT_FALSE(ranges[1].Cues.empty());
  // The range starts at 1000, so alpha (1000 absolute) begins near 0 in clip time.
  EXPECT_LT(ranges[1].Cues.front().StartMs, 500);                      // clip time: alpha starts at 0
  // Delta at 6000 absolute is 5000 into the range, and the 3000 ms removal before it brings it to
  // about 2000, under the 2100 bound.
  EXPECT_LT(ranges[1].Cues.back().StartMs, 6000 - 1000 - 3000 + 100);  // delta moved left by the removal
  // Stored words covered this range, so no transcription of the rendered clip was set up.
  EXPECT_FALSE(ranges[1].TranscribeFn);
}

// Cues from the editor carry text only; in a word mode they take the stored words spoken inside
// them, in clip time after the removals, so the lit word follows the voice.
TEST_F(CutJobSubtitles, EditorCuesInAWordModeTakeTheStoredWordTimes) {
  ffmpeg::TimeRange edited = Burning(1000, 8000);
  edited.RemovalIntervals = {{1500, 4500}};
  // These cue times are clip times: 0–1000 covers alpha and beta, and 2000–2600 covers delta once
  // the removal has moved it.
  edited.Cues = {{0, 1000, "alpha beta", 0, 0}, {2000, 2600, "delta", 0, 0}};
  std::vector<ffmpeg::TimeRange> ranges{edited};
  ffmpeg::CutDraftSubtitleStyle style;
  style.CaptionMode = "karaoke";
  auto rec = Record();
  applySubtitlesToCutRanges(ranges, &rec, std::nullopt, style, cfg, {}, env);
  ASSERT_EQ(ranges[0].Cues.size(), 2u);
  // Alpha 1000–1400 and beta 1500–1900 minus the range start 1000 give 0–400 and 500–900. Delta
  // 6000–6400 becomes 5000–5400 and then 2000–2400 after the 3000 ms removal.
  EXPECT_EQ(ranges[0].Cues[0].Words, (std::vector<ffmpeg::CueWord>{{0, 400, "alpha"}, {500, 900, "beta"}}));
  EXPECT_EQ(ranges[0].Cues[1].Words, (std::vector<ffmpeg::CueWord>{{2000, 2400, "delta"}}));
}

// A record without AudioStartOffsetMs switches off each burning range, logging the record id and
// range index.
TEST_F(CutJobSubtitles, OldRecordsAndMissingRecognitionSwitchRangesOff) {
  auto old = Record();
  old.AudioStartOffsetMs.reset();
  std::vector<ffmpeg::TimeRange> ranges{Burning(0, 2000)};
  fakes::CapturedLog log;
  applySubtitlesToCutRanges(ranges, &old, std::nullopt, std::nullopt, cfg, {}, env);
  EXPECT_FALSE(ranges[0].BurnSubtitles);
  EXPECT_EQ(log.Count("burn-in: history rec-1 pre-dates timing fix; skipping subtitles for range #0 "
                      "(re-transcribe to enable)"),
            1);

  ranges = {Burning(0, 2000), Burning(3000, 4000)};
  // A whisper program without a model path counts as not configured: every range stops burning,
  // with one log line for the call.
  cfg.WhisperCLIPath = "/usr/bin/whisper-cli";  // a program but no model
  applySubtitlesToCutRanges(ranges, nullptr, std::nullopt, std::nullopt, cfg, {}, env);
  EXPECT_FALSE(ranges[0].BurnSubtitles);
  EXPECT_FALSE(ranges[1].BurnSubtitles);
  EXPECT_EQ(log.Count("applySubtitles: whisper not configured; skipping subtitle burn"), 1);

  // A configuration that failed to load counts as not configured either.
  ranges = {Burning(0, 2000)};
  // Even with both paths set, the passed configuration error still switches burning off.
  cfg.WhisperModelPath = "/models/m.bin";
  applySubtitlesToCutRanges(ranges, nullptr, Error("config: broken"), std::nullopt, cfg, {}, env);
  EXPECT_FALSE(ranges[0].BurnSubtitles);
}

// Without a record but with whisper configured, each burning range gets a TranscribeFn, even one
// that already carries editor cues.
TEST_F(CutJobSubtitles, WithoutATranscriptTheClipItselfIsTranscribed) {
  // A 3 s sine tone rendered with ffmpeg's lavfi input stands in as the rendered clip.
  fs::path clip = dir / "_tmp_1a2b3c4d.mp4";
  ProcessOptions o;
  o.argv = {
      "ffmpeg",     "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
      clip.string()};
  ASSERT_TRUE(RunProcess(Context::Background(), o).status);
  std::ofstream(dir / "model.bin") << "fake model";
  // These segments, in milliseconds with leading spaces, are the output handed to the fake whisper
  // CLI through FAKE_WHISPER_SCRIPT.
  nlohmann::json script = {{"segments",
                            {{{"from", 200}, {"to", 1200}, {"text", " First line"}},
                             {{"from", 1500}, {"to", 2600}, {"text", " Second line"}}}}};
  std::ofstream(dir / "script.json") << script.dump();
  setenv("FAKE_WHISPER_SCRIPT", (dir / "script.json").c_str(), 1);
  cfg.WhisperCLIPath = std::string(BRISKLET_BINARY_DIR) + "/tests/fakes/fake_whisper_cli";
  cfg.WhisperModelPath = (dir / "model.bin").string();
  env.appConfigPath = dir / "config.json";
  env.tempDir = dir.string();

  ffmpeg::TimeRange withCues = Burning(10000, 13000);
  withCues.Cues = {{0, 100, "ignored", 0, 0}};
  std::vector<ffmpeg::TimeRange> ranges{withCues, Burning(20000, 23000)};
  // A range that does not burn gets no TranscribeFn.
  ranges[1].BurnSubtitles = false;
  applySubtitlesToCutRanges(ranges, nullptr, std::nullopt, std::nullopt, cfg, {}, env);
  ASSERT_TRUE(ranges[0].TranscribeFn);
  EXPECT_FALSE(ranges[1].TranscribeFn);

  // The function takes the clip path and its length in ms. The leading space of each segment's
  // text is trimmed, and cue times stay inside the clip's 0–3000.
  auto subs = ranges[0].TranscribeFn(Context::Background(), clip, 3000);
  ASSERT_TRUE(subs) << subs.error().Text();
  ASSERT_EQ(subs->Cues.size(), 2u);
  EXPECT_EQ(subs->Cues[0].Text, "First line");
  EXPECT_GE(subs->Cues[0].StartMs, 0);
  EXPECT_LE(subs->Cues[1].EndMs, 3000);
  // The intermediate "<clip>_sub.wav" is removed once transcription finishes.
  EXPECT_FALSE(fs::exists(clip.string() + "_sub.wav"));

  // A clip the converter cannot read: the error names the step and nothing is left behind.
  auto bad = ranges[0].TranscribeFn(Context::Background(), dir / "missing.mp4", 3000);
  // An unreadable input fails at the wav conversion, and the error text is prefixed with that
  // step.
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Text().starts_with("subtitle wav: ")) << bad.error().Text();
  EXPECT_FALSE(fs::exists(dir / "missing.mp4_sub.wav"));
}

}  // namespace
}  // namespace brisklet::app
