// Long recordings are recognised in windows cut in pauses: where the cuts fall, that the joined
// transcript equals one run over the whole file, and that an interrupted run (error, cancel, kill)
// resumes from the first unfinished window. The whisper-cli stand-in "hears" the generated audio
// (tone bursts as words), so a cut inside a word would change the words.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/transcription/recognition/speech_recognition.h"
#include "app/transcription/transcribe/transcribe_usecase.h"
#include "app/transcription/transcribe/wav_windows.h"
#include "app/transcription/transcribe/window_store.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "support/wait_until.h"
#include "txsupport/tx_support.h"

using namespace brisklet;
using namespace brisklet::transcription;
using txtest::TempDir;
namespace fs = std::filesystem;

namespace {

TEST(QuietestFrame, PicksTheMiddleOfTheLongestQuietRun) {
  struct Case {
    const char* name;
    std::vector<double> levels;
    size_t want;
  };
  // In the noise-floor case 40, 55 and 38 sit far below the 900s and form the quiet run, whose
  // middle is index 2.
  const std::vector<Case> cases = {
      {"one pause", {9, 9, 0, 0, 0, 9, 9}, 3},
      {"the longer of two pauses", {0, 9, 9, 0, 0, 0, 0, 9}, 5},
      {"a noise floor counts as quiet", {900, 40, 55, 38, 900, 41, 900}, 2},
      {"no pause: the quietest frame", {900, 800, 300, 700}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(QuietestFrame(c.levels), c.want) << c.name;
}

// A 45 s generated talk is split into windows of about 10 s, each cut placed in a pause.
TEST(PlanWindows, CutsInPausesAndCoversTheRecording) {
  TempDir tmp;
  txtest::writeSpokenWav(tmp / "talk.wav", 45'000);
  auto layout = ReadWavLayout(tmp / "talk.wav");
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->DurationMs(), 45'000);
  auto plan = PlanWindows(tmp / "talk.wav", *layout, {10'000, 2'000});
  ASSERT_TRUE(plan) << plan.error().Text();
  // Cuts near 9.6, 19.6, 29.6 and 39.6 s: 15.4 s were left after the third, more than one and a half windows.
  ASSERT_EQ(plan->size(), 5u);
  EXPECT_EQ(plan->front().StartMs, 0);
  EXPECT_EQ(plan->back().EndMs, 45'000);
  for (size_t i = 0; i + 1 < plan->size(); ++i) {
    const int64_t cut = (*plan)[i].EndMs;
    EXPECT_EQ(cut, (*plan)[i + 1].StartMs) << "windows are contiguous";
    // A remainder of at least 1200 puts the cut in the last 800 ms of a 2 s period.
    EXPECT_GE(cut % 2000, 1200) << "cut " << cut << " falls in the pause after a phrase";
    EXPECT_LE(std::abs(cut - ((*plan)[i].StartMs + 10'000)), 1000) << "cut " << cut << " is near its nominal end";
  }

  // 45000 ms is under one and a half windows of 30001 ms (45001.5), so the recording stays whole.
  auto one = PlanWindows(tmp / "talk.wav", *layout, {30'001, 2'000});
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, (std::vector<AudioWindow>{{0, 45'000}})) << "less than one and a half windows is one window";

  // 44.1 kHz stereo is not read as a layout.
  txtest::writeWav(tmp / "cd.wav", 1000, 44100, 2);
  EXPECT_FALSE(ReadWavLayout(tmp / "cd.wav")) << "another format is recognised whole";
  txtest::writeWav(tmp / "listed.wav", 1000, 16000, 1, 16, true);
  ASSERT_TRUE(ReadWavLayout(tmp / "listed.wav"));
  EXPECT_EQ(ReadWavLayout(tmp / "listed.wav")->DurationMs(), 1000);
}

TEST(WriteWavWindow, CopiesTheWindowsSamples) {
  TempDir tmp;
  txtest::writeSpokenWav(tmp / "talk.wav", 3000);
  auto layout = ReadWavLayout(tmp / "talk.wav").value();
  ASSERT_TRUE(WriteWavWindow(tmp / "talk.wav", layout, {1000, 1500}, tmp / "part.wav"));
  auto part = ReadWavLayout(tmp / "part.wav");
  ASSERT_TRUE(part);
  EXPECT_EQ(part->DurationMs(), 500);
  const std::string whole = txtest::readFile(tmp / "talk.wav"), slice = txtest::readFile(tmp / "part.wav");
  // 16 kHz mono 16-bit is 32 bytes a millisecond, so the window starts 32000 bytes into the data
  // and holds 16000 bytes.
  EXPECT_EQ(slice.substr(part->dataOffset), whole.substr(layout.dataOffset + 1000 * 32, 500 * 32));
}

// Stops a run when the stand-in is started for the given time (a failed or cancelled window).
struct StopAtCall : TranscriptionService {
  std::shared_ptr<TranscriptionService> inner;
  int stopAt = 0;  // 1-based; 0 never
  int calls = 0;
  Result<entity::Transcription> Transcribe(const ContextPtr& ctx, const std::string& audio, const std::string& lang,
                                           const ProgressFunc& progress, const SegmentFunc& segment) override {
    // Calls are counted from 1; the stopAt-th returns kCancelled without reaching the inner
    // service, while the calls before it go through.
    if (++calls == stopAt) return std::unexpected(Error::Of(kCancelled));
    return inner->Transcribe(ctx, audio, lang, progress, segment);
  }
  // The options key is passed through so that kept windows match a later run with the plain
  // service.
  std::string OptionsKey() const override { return inner->OptionsKey(); }
};

class LongRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The config sends recognition to txtest::fakeWhisper() with a dummy model file.
    txtest::writeFile(tmp / "model.bin", "model");
    fs::create_directories(tmp / "temp");
    txtest::writeFile(tmp / "config.json", nlohmann::json{{"whisper_cli_path", txtest::fakeWhisper()},
                                                          {"whisper_model_path", (tmp / "model.bin").string()}}
                                               .dump());
    script({{"listen", true}, {"calls_out", (tmp / "calls.txt").string()}});
  }
  void TearDown() override { unsetenv("FAKE_WHISPER_SCRIPT"); }
  void script(const nlohmann::json& s) {
    txtest::writeFile(tmp / "script.json", s.dump());
    // The recogniser reads its script from this variable; overwrite 1 lets a later script()
    // replace it.
    setenv("FAKE_WHISPER_SCRIPT", (tmp / "script.json").c_str(), 1);
  }
  std::shared_ptr<TranscriptionService> speech() {
    return std::make_shared<recognition::WhisperTranscriber>(tmp / "config.json", [this] { return tmp / "temp"; });
  }
  TranscribeUseCase useCase(std::shared_ptr<TranscriptionService> service, WindowPlanOptions windows) {
    return TranscribeUseCase(
        std::move(service), nullptr, nullptr, nullptr, [this] { return tmp / "temp"; }, windows);
  }
  // Lengths (ms) of the audio the stand-in was given, one per run, since the last call.
  std::vector<int64_t> takeCalls() {
    std::vector<int64_t> out;
    std::istringstream in(txtest::readFile(tmp / "calls.txt"));
    // Reads one length a line and deletes the file, so the next call sees only later runs.
    for (int64_t ms; in >> ms;) out.push_back(ms);
    fs::remove(tmp / "calls.txt");
    return out;
  }
  Result<TranscribeResponse> run(const TranscribeUseCase& uc, std::vector<std::string>* lines = nullptr) {
    // Always the same talk.wav in English; if lines is given, every segment text is collected into
    // it.
    return uc.Execute(Context::Background(), {(tmp / "talk.wav").string(), "en", ""}, nullptr,
                      [lines](const std::string& s) {
                        if (lines) lines->push_back(s);
                      });
  }

  TempDir tmp;
  const WindowPlanOptions tenSeconds{10'000, 2'000};
};

TEST_F(LongRecordingTest, WindowsJoinIntoTheTranscriptOfOneRun) {
  txtest::writeSpokenWav(tmp / "talk.wav", 45'000);
  // A window far longer than the talk makes it one call of 45000 ms, the reference for the
  // windowed run.
  auto whole = run(useCase(speech(), {1'000'000'000, 2'000}));
  ASSERT_TRUE(whole) << whole.error().Text();
  EXPECT_EQ(takeCalls(), (std::vector<int64_t>{45'000}));
  ASSERT_EQ(whole->Words.size(), 69u) << "three words every 2 s";

  std::vector<std::pair<int, int>> windows;
  std::vector<int> progress;
  // Progress, no segment callback, and a window callback given the 1-based window and the count.
  auto chunked = useCase(speech(), tenSeconds)
                     .Execute(
                         Context::Background(), {(tmp / "talk.wav").string(), "en", ""},
                         [&](int p) { progress.push_back(p); }, nullptr,
                         [&](int i, int n) {
                           windows.push_back({i, n});
                         });
  ASSERT_TRUE(chunked) << chunked.error().Text();
  EXPECT_EQ(takeCalls().size(), 5u);
  EXPECT_EQ(windows, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100);

  EXPECT_EQ(chunked->Words, whole->Words) << "no word is lost, doubled or moved at a seam";
  EXPECT_EQ(chunked->Phrases, whole->Phrases);
  EXPECT_EQ(chunked->FullText, whole->FullText);
  EXPECT_EQ(chunked->DurationMs, whole->DurationMs);
  EXPECT_EQ(chunked->DetectedLanguage, "en");
  // The temporary folder must hold nothing once the run has finished.
  EXPECT_TRUE(fs::is_empty(tmp / "temp")) << "a finished run keeps nothing";
}

TEST_F(LongRecordingTest, AnInterruptedRunResumesAtItsFirstUnfinishedWindow) {
  txtest::writeSpokenWav(tmp / "talk.wav", 45'000);
  auto reference = run(useCase(speech(), tenSeconds)).value();
  // Clears the reference run's calls so the next count starts at zero.
  takeCalls();

  auto stopping = std::make_shared<StopAtCall>();
  stopping->inner = speech();
  // Windows 1 and 2 are recognised and the third call cancels the run.
  stopping->stopAt = 3;
  auto failed = run(useCase(stopping, tenSeconds));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(Is(failed.error(), kCancelled));
  EXPECT_EQ(takeCalls().size(), 2u);
  auto interrupted = ListInterrupted(tmp / "temp");
  ASSERT_EQ(interrupted.size(), 1u);
  EXPECT_EQ(interrupted[0].SourceFilePath, (tmp / "talk.wav").string());
  EXPECT_EQ(interrupted[0].WindowsDone, 2);
  EXPECT_EQ(interrupted[0].WindowCount, 5);

  std::vector<std::string> lines;
  auto resumed = run(useCase(speech(), tenSeconds), &lines);
  ASSERT_TRUE(resumed) << resumed.error().Text();
  // Only windows 3 to 5 reach the recogniser.
  EXPECT_EQ(takeCalls().size(), 3u) << "the two finished windows are not recognised again";
  EXPECT_EQ(resumed->Words, reference.Words);
  EXPECT_EQ(resumed->Phrases, reference.Phrases);
  EXPECT_EQ(lines.size(), reference.Phrases.size()) << "the finished windows' text is shown again, then the rest";
  EXPECT_TRUE(ListInterrupted(tmp / "temp").empty());
  EXPECT_TRUE(fs::is_empty(tmp / "temp"));
}

TEST_F(LongRecordingTest, KeptWindowsAreDroppedWhenTheFileOrTheOptionsChange) {
  txtest::writeSpokenWav(tmp / "talk.wav", 45'000);
  // Stops each run at its second call, leaving one finished window kept; ASSERTs inside the lambda
  // end only the lambda.
  auto interrupt = [&] {
    auto stopping = std::make_shared<StopAtCall>();
    stopping->inner = speech();
    stopping->stopAt = 2;
    ASSERT_FALSE(run(useCase(stopping, tenSeconds)));
    ASSERT_EQ(ListInterrupted(tmp / "temp").size(), 1u);
    takeCalls();
  };

  interrupt();
  // The file's bytes stay the same but its modification time moves 5 s, which must be enough for
  // the kept windows to be dropped.
  fs::last_write_time(tmp / "talk.wav", fs::last_write_time(tmp / "talk.wav") + std::chrono::seconds(5));
  ASSERT_TRUE(run(useCase(speech(), tenSeconds)));
  EXPECT_EQ(takeCalls().size(), 5u) << "a changed file is recognised from its start";

  interrupt();
  // Adding keep_filler_words to the config must also start the run over.
  txtest::writeFile(tmp / "config.json", nlohmann::json{{"whisper_cli_path", txtest::fakeWhisper()},
                                                        {"whisper_model_path", (tmp / "model.bin").string()},
                                                        {"keep_filler_words", false}}
                                             .dump());
  ASSERT_TRUE(run(useCase(speech(), tenSeconds)));
  EXPECT_EQ(takeCalls().size(), 5u) << "other recognition options start again";

  interrupt();
  // Discarding removes the kept store; a second discard finds none and fails with its own text.
  ASSERT_TRUE(DiscardInterrupted(tmp / "temp", (tmp / "talk.wav").string()));
  EXPECT_TRUE(fs::is_empty(tmp / "temp"));
  auto again = DiscardInterrupted(tmp / "temp", (tmp / "talk.wav").string());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "no interrupted transcription of " + (tmp / "talk.wav").string());
}

// Looks through the folder tree for the first window's saved result; an error or a missing folder
// ends the search with false.
bool anyWindowKept(const fs::path& temp) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() == "window-0000.json") return true;
  }
  return false;
}

// The program is killed outright after its first window; a new process resumes there.
TEST_F(LongRecordingTest, AKilledRunOfTwentyFiveMinutesResumesAfterItsFirstWindow) {
  txtest::writeSpokenWav(tmp / "talk.wav", 25 * 60'000);
  // Slow enough that the kill lands while the second window is being recognised.
  script({{"listen", true}, {"calls_out", (tmp / "calls.txt").string()}, {"line_delay_ms", 5}});

  // The child runs a transcription with default window options and leaves through _Exit, which
  // skips atexit handlers and static destructors.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto res = run(useCase(speech(), {}));
    std::_Exit(res ? 0 : 1);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 10 ms, for up to 60 s, until the first window's result is saved.
  while (!anyWindowKept(tmp / "temp") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the first run was killed before it finished";
  // The recogniser the killed run had started dies with it, but a moment later; the store's lock
  // is free once it is gone, and a new run only resumes a store no one holds.
  ASSERT_TRUE(tests::WaitUntil([&] { return ListInterrupted(tmp / "temp").size() == 1; }, std::chrono::seconds(30)))
      << "the killed run's store is still held";
  const auto firstRun = takeCalls();
  ASSERT_GE(firstRun.size(), 1u);
  // The first window is about 600 s, within one second.
  EXPECT_NEAR(static_cast<double>(firstRun[0]), 600'000, 1'000);

  script({{"listen", true}, {"calls_out", (tmp / "calls.txt").string()}});
  auto res = run(useCase(speech(), {}));
  ASSERT_TRUE(res) << res.error().Text();
  const auto secondRun = takeCalls();
  // Windows of about 600, 600 and 300 s: the resumed run recognises the last two only.
  ASSERT_EQ(secondRun.size(), 2u) << "only the unfinished windows are recognised";
  // 600 + 600 + 300 s of windows add up to 25 minutes.
  EXPECT_EQ(firstRun[0] + secondRun[0] + secondRun[1], 25 * 60'000) << "together they are the recording";

  const auto& words = res->Words;
  ASSERT_FALSE(words.empty());
  EXPECT_LE(words.front().StartMs, 3'000);
  EXPECT_GE(words.back().EndMs, 25 * 60'000 - 3'000);
  for (size_t i = 1; i < words.size(); ++i) {
    ASSERT_GE(words[i].StartMs, words[i - 1].EndMs) << "words overlap at " << words[i].StartMs;
    ASSERT_LE(words[i].StartMs - words[i - 1].EndMs, 3'000) << "gap after " << words[i - 1].EndMs;
  }
  // Three words every 2 s: 25 minutes is 750 phrases, so 2250 words.
  EXPECT_EQ(words.size(), 25u * 30 * 3);
  // The finished run removes its store. What the killed run's recogniser left (its scratch
  // folder, when the kill came while it ran) is start-up's to remove, not this run's.
  for (const auto& e : fs::directory_iterator(tmp / "temp")) {
    EXPECT_FALSE(e.path().filename().string().starts_with("brisklet-resume-")) << e.path();
  }
}

}  // namespace
