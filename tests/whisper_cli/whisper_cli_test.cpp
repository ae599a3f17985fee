// The contract with the real whisper-cli built by `make deps`: the runner's options are accepted,
// progress and recognised lines stream out, and the JSON result parses into timed phrases and
// words. Recognition quality is not checked: the model has random weights.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "base/process.h"
#include "infrastructure/whisper/transcriber.h"
#include "whisper_cli/tiny_model.h"

namespace brisklet::whisper {
namespace {

namespace fs = std::filesystem;

class RealWhisperCLITest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("brisklet-whisper-cli-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A few seconds of espeak-ng speech as the 16 kHz mono WAV the runner is given.
  fs::path Speech() {
    const fs::path raw = dir_ / "speech-raw.wav", wav = dir_ / "speech.wav";
    ProcessOptions speak;
    speak.argv = {"espeak-ng", "-w", raw.string(), "Hello there. This is a short test of speech."};
    auto spoken = RunProcess(Context::Background(), speak);
    EXPECT_TRUE(spoken.status.has_value()) << spoken.stdout_text << spoken.stderr_text;
    ProcessOptions convert;
    convert.argv = {"ffmpeg", "-v",  "error", "-y",   "-i",        raw.string(), "-ar",
                    "16000",  "-ac", "1",     "-c:a", "pcm_s16le", wav.string()};
    auto converted = RunProcess(Context::Background(), convert);
    EXPECT_TRUE(converted.status.has_value()) << converted.stderr_text;
    return wav;
  }

  fs::path dir_;
};

TEST_F(RealWhisperCLITest, RecognisesSpeechIntoTimedPhrasesAndWords) {
  const fs::path bin = fs::path(BRISKLET_BINARY_DIR) / "whisper-cli";
  ASSERT_TRUE(fs::exists(bin)) << bin << " is missing: `make deps` builds it";
  const fs::path model = dir_ / "ggml-tiny-random.bin";
  ASSERT_TRUE(testing::TinyModelWriter(model).Write({}));
  const fs::path audio = Speech();
  const int64_t audioMs = wavDurationMs(audio);
  ASSERT_GT(audioMs, 1000);

  std::mutex mu;
  std::vector<int> progress;
  std::vector<std::string> lines;
  // Filler words kept: the real program must accept the initial prompt too.
  Transcriber runner(bin.string(), model.string(), dir_.string(), true);
  auto res = runner.Transcribe(
      Context::Background(), audio.string(), "en-GB",
      [&](int p) {
        std::lock_guard lock(mu);
        progress.push_back(p);
      },
      [&](const std::string& line) {
        std::lock_guard lock(mu);
        lines.push_back(line);
      });
  ASSERT_TRUE(res.has_value()) << res.error().Text();

  EXPECT_EQ(res->Language, "en");
  ASSERT_FALSE(res->Phrases.empty());
  ASSERT_FALSE(res->Words.empty());
  EXPECT_FALSE(lines.empty()) << "recognised lines stream out as they come";
  ASSERT_FALSE(progress.empty()) << "progress is reported";
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
  EXPECT_LE(progress.back(), 100);

  const int64_t window = std::max<int64_t>(audioMs, 30'000);  // one decoding window at most
  for (const auto& p : res->Phrases) {
    EXPECT_FALSE(p.Text.empty());
    EXPECT_LE(0, p.StartMs);
    EXPECT_LE(p.StartMs, p.EndMs);
    EXPECT_LE(p.EndMs, window);
  }
  for (const auto& w : res->Words) {
    EXPECT_LE(0, w.StartMs) << w.Text;
    EXPECT_LE(w.StartMs, w.EndMs) << w.Text;
    EXPECT_LE(w.EndMs, window) << w.Text;
    EXPECT_GE(w.Confidence, 0.0);
    EXPECT_LE(w.Confidence, 1.0);
  }
  for (const auto& e : fs::directory_iterator(dir_)) {
    EXPECT_EQ(e.path().filename().string().rfind("brisklet-whisper-", 0), std::string::npos)
        << "the scratch folder is removed";
  }
}

}  // namespace
}  // namespace brisklet::whisper
