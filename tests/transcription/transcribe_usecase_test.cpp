/*
 * Checks the use case that turns a media file into a transcript. A non-WAV input is first
 * converted to a WAV, either in the temporary folder or in a chosen audio folder. The WAV is then
 * recognised, its timings are shifted by the probed start of the audio stream, and the result is
 * filed in history when a store is given. UseCaseTest wraps stub recognition, conversion and
 * probing around a real history store in a temporary directory. ChainTest runs the same use case
 * over real conversion, real probing and a scripted whisper program named in a JSON config. Most
 * tests build a fresh use case through useCase(), so stub fields set beforehand shape that run.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/transcription/recognition/speech_recognition.h"
#include "app/transcription/transcribe/transcribe_usecase.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "infrastructure/whisper/transcriber.h"
#include "txsupport/tx_support.h"

using namespace brisklet;
using namespace brisklet::transcription;
using txtest::TempDir;
namespace fs = std::filesystem;

namespace {

// Recognition stand-in: reports the given progress and returns a fixed transcript.
struct StubService : TranscriptionService {
  // Returned unchanged after the progress reports; SetUp fills it with two words, one phrase,
  // English and a 900 ms duration.
  entity::Transcription result;
  // Percentages handed to the progress callback, in order, before Transcribe returns; tests
  // replace them to see how recognition progress is scaled.
  std::vector<int> reports = {0, 50, 100};
  // When set, all progress is still reported first, and then this error comes back instead of the
  // transcript.
  std::optional<Error> fail;
  std::string seenPath;
  Result<entity::Transcription> Transcribe(const ContextPtr&, const std::string& audioPath, const std::string&,
                                           const ProgressFunc& progress, const SegmentFunc&) override {
    // Kept so tests can check which WAV was recognised and that it was still on disk while
    // recognition ran.
    seenPath = audioPath;
    seenExists = fs::exists(audioPath);
    for (int r : reports) {
      if (progress) progress(r);
    }
    if (fail) return std::unexpected(*fail);
    return result;
  }
  bool seenExists = false;
};

// Conversion stand-in: writes a small file, or fails.
struct StubConverter : AudioConverter {
  // Even when failing, the converter writes its output file first, so the use case itself must
  // remove that file.
  bool fail = false;
  int calls = 0;
  bool hadProgress = false;
  Status ConvertToWAV(const ContextPtr&, const std::string&, const std::string& output,
                      const ProgressFunc& progress) override {
    ++calls;
    // Tells the callback-free conversion apart from the reporting one.
    hadProgress = static_cast<bool>(progress);
    txtest::writeWav(output, 100);
    for (int p : {0, 50, 100}) {
      if (progress) progress(p);
    }
    // The exact text is asserted later behind a "prepare audio: " prefix.
    if (fail) return Fail("ffmpeg conversion failed: exit status 1\nstderr: broken input\n");
    return Ok();
  }
};

struct StubProbe : AudioProbe {
  // Start offset of the audio stream; it may hold an error, which the use case treats as zero.
  Result<int64_t> value = 0;
  Result<int64_t> AudioStreamStartMs(const ContextPtr&, const std::string&) override { return value; }
  // File length handed back by MediaDurationMs; 0 makes the use case fall back to the transcript's
  // own duration.
  int64_t fileMs = 0;
  int64_t MediaDurationMs(const ContextPtr&, const std::string&) override { return fileMs; }
};

// Creates each named subfolder under a fixed root when asked, so the history store can write under
// tmp/ws.
class DirsIn : public storedir::DirProvider {
 public:
  explicit DirsIn(fs::path root) : root_(std::move(root)) {}
  Result<fs::path> Subdir(const std::string& name) const override {
    fs::create_directories(root_ / name);
    return root_ / name;
  }

 private:
  fs::path root_;
};

class UseCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "temp");
    fs::create_directories(tmp / "out");
    // The file holds text, not video; the stubs never read it, and the upper-case .MP4 still goes
    // through conversion.
    txtest::writeFile(tmp / "talk.MP4", "not really a video");
    service->result.Words = {{"hello", 0, 400}, {"world", 500, 900}};
    service->result.Phrases = {{"hello world", 0, 900}};
    service->result.FullText = "hello world";
    service->result.Language = "en";
    service->result.Duration = std::chrono::milliseconds(900);
  }
  // Builds a new use case over the shared stubs on each call; false passes a null history so
  // nothing is filed, and the last argument names the folder for temporary WAVs.
  TranscribeUseCase useCase(bool withHistory = true) {
    return TranscribeUseCase(service, converter, withHistory ? history : nullptr, probe,
                             [this] { return tmp / "temp"; });
  }
  // Used after runs to prove every temporary WAV was removed.
  bool tempEmpty() const { return fs::is_empty(tmp / "temp"); }

  TempDir tmp;
  std::shared_ptr<StubService> service = std::make_shared<StubService>();
  std::shared_ptr<StubConverter> converter = std::make_shared<StubConverter>();
  std::shared_ptr<StubProbe> probe = std::make_shared<StubProbe>();
  // A real store, so tests can read back the record that Execute filed.
  std::shared_ptr<transcriptionhistory::Store> history =
      std::make_shared<transcriptionhistory::Store>(std::make_shared<DirsIn>(tmp / "ws"));
};

TEST_F(UseCaseTest, FoldsBothStagesIntoOnePercentage) {
  std::vector<int> got;
  auto res = useCase().Execute(
      Context::Background(), {(tmp / "talk.MP4").string(), "auto", ""}, [&](int p) { got.push_back(p); }, nullptr);
  ASSERT_TRUE(res) << res.error().Text();
  // Conversion fills 0 to 30 and recognition fills 30 to 100. The conversion reports 0, 50, 100
  // become 0, 15, 30, and the recognition reports 0, 50, 100 become 30, 65, 100, which is why 30
  // appears twice.
  EXPECT_EQ(got, (std::vector<int>{0, 15, 30, 30, 65, 100}));
  EXPECT_TRUE(converter->hadProgress);

  txtest::writeWav(tmp / "direct.WAV", 500);
  got.clear();
  service->reports = {0, 40, 99, 100};
  res = useCase().Execute(
      Context::Background(), {(tmp / "direct.WAV").string(), "auto", ""}, [&](int p) { got.push_back(p); }, nullptr);
  ASSERT_TRUE(res) << res.error().Text();
  // With no conversion stage, recognition percentages pass through unscaled, 99 included.
  EXPECT_EQ(got, (std::vector<int>{0, 40, 99, 100})) << "a WAV input is recognised directly";
  EXPECT_EQ(service->seenPath, (tmp / "direct.WAV").string());
  // The count is still 1 from the first run, so the upper-case .WAV input skipped conversion.
  EXPECT_EQ(converter->calls, 1);
  EXPECT_TRUE(fs::exists(tmp / "direct.WAV")) << "the input itself is never removed";

  res = useCase().Execute(Context::Background(), {(tmp / "talk.MP4").string(), "auto", ""}, nullptr, nullptr);
  ASSERT_TRUE(res);
  // The flag is overwritten on each conversion, so this reflects only the third run.
  EXPECT_FALSE(converter->hadProgress) << "without a progress callback the plain conversion runs";
}

TEST_F(UseCaseTest, KeepsTheWAVUnderAFreeNameInTheAudioFolder) {
  // talk.wav and talk-1.wav are taken, so the next free name in the folder is talk-2.wav.
  txtest::writeFile(tmp / "out" / "talk.wav", "x");
  txtest::writeFile(tmp / "out" / "talk-1.wav", "x");
  // The audio folder is sent with surrounding spaces, which the use case trims.
  auto res =
      useCase().Execute(Context::Background(),
                        {(tmp / "talk.MP4").string(), "auto", " " + (tmp / "out").string() + " "}, nullptr, nullptr);
  ASSERT_TRUE(res) << res.error().Text();
  EXPECT_EQ(service->seenPath, (tmp / "out" / "talk-2.wav").string());
  EXPECT_TRUE(fs::exists(tmp / "out" / "talk-2.wav")) << "the kept WAV stays";
  // A WAV kept in the audio folder puts nothing in the temporary folder.
  EXPECT_TRUE(tempEmpty());

  // The converter still writes talk-3.wav before it reports the failure.
  converter->fail = true;
  res = useCase().Execute(Context::Background(), {(tmp / "talk.MP4").string(), "auto", (tmp / "out").string()}, nullptr,
                          nullptr);
  ASSERT_FALSE(res);
  // The converter's text is kept verbatim behind the stage prefix.
  EXPECT_EQ(res.error().Text(), "prepare audio: ffmpeg conversion failed: exit status 1\nstderr: broken input\n");
  EXPECT_FALSE(fs::exists(tmp / "out" / "talk-3.wav")) << "a failed kept file is removed";

  // The converter is still set to fail, and tmp/missing does not exist; whichever step fails, the
  // temporary folder must end empty.
  res = useCase().Execute(Context::Background(), {(tmp / "talk.MP4").string(), "auto", (tmp / "missing").string()},
                          nullptr, nullptr);
  ASSERT_FALSE(res);
  EXPECT_TRUE(tempEmpty()) << "a failed temporary WAV is removed too";
}

TEST(UniqueWAVPath, RunsOutAfter9999) {
  TempDir tmp;
  txtest::writeFile(tmp / "a.wav", "");
  // a.wav and a-1.wav through a-9999.wav take every candidate name, so UniqueWAVPath gives up with
  // an error naming the folder.
  for (int i = 1; i <= 9999; ++i) txtest::writeFile(tmp / ("a-" + std::to_string(i) + ".wav"), "");
  auto p = UniqueWAVPath(tmp.path(), "a");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().Text(), "could not allocate unique wav path in " + tmp.path().string());
  // A stem with no clash gets the plain name.
  EXPECT_EQ(UniqueWAVPath(tmp.path(), "b").value(), tmp / "b.wav");
}

TEST_F(UseCaseTest, ShiftsTimingsAndFilesTheRecord) {
  struct Case {
    const char* name;
    Result<int64_t> offset;
    std::vector<WordDTO> words;
    std::vector<PhraseDTO> phrases;
    // Offset expected on the record; it stays raw even when the shifted times are clamped.
    int64_t storedOffset;
  };
  // The offset is added to every start and end. With 1200, hello 0–400 becomes 1200–1600. With
  // -450, hello 0–400 gives -450 and -50, each clamped to 0, and world 500–900 becomes 50–450. A
  // probe error shifts nothing and stores 0.
  std::vector<Case> cases = {
      {"audio starts 1.2 s late",
       1200,
       {{"hello", 1200, 1600}, {"world", 1700, 2100}},
       {{"hello world", 1200, 2100}},
       1200},
      {"negative offset never goes below 0",
       -450,
       {{"hello", 0, 0}, {"world", 50, 450}},
       {{"hello world", 0, 450}},
       -450},
      {"probe error counts as 0",
       std::unexpected(Error("parse")),
       {{"hello", 0, 400}, {"world", 500, 900}},
       {{"hello world", 0, 900}},
       0},
  };
  for (const auto& c : cases) {
    probe->value = c.offset;
    // pt-BR is requested while the service reports en; the result keeps the request as Language
    // and the service's answer as DetectedLanguage.
    auto res = useCase().Execute(Context::Background(), {(tmp / "talk.MP4").string(), "pt-BR", ""}, nullptr, nullptr);
    ASSERT_TRUE(res) << c.name << ": " << res.error().Text();
    EXPECT_EQ(res->Words, c.words) << c.name;
    EXPECT_EQ(res->Phrases, c.phrases) << c.name;
    EXPECT_EQ(res->DurationMs, 900) << c.name << ": the duration is not shifted";
    EXPECT_EQ(res->Language, "pt-BR");
    EXPECT_EQ(res->DetectedLanguage, "en");

    // Reading the record right away shows it is filed before Execute returns.
    auto rec = history->Get(Context::Background(), res->HistoryRecordID);
    ASSERT_TRUE(rec) << c.name << ": the record exists when Execute returns";
    EXPECT_EQ(rec->AudioStartOffsetMs, std::optional<int64_t>(c.storedOffset)) << c.name;
    EXPECT_EQ(rec->Words.front().StartMs, c.words.front().StartMs) << c.name;
    EXPECT_EQ(rec->SourceFilePath, (tmp / "talk.MP4").string());
    EXPECT_EQ(rec->Language, "pt-BR");
    EXPECT_EQ(rec->FullText, "hello world");
    EXPECT_FALSE(rec->CreatedAt.IsZero());
  }
  // Each run converted talk.MP4 into the temporary folder and removed the WAV afterwards.
  EXPECT_TRUE(tempEmpty());

  // With no history store, Execute still succeeds and the record ID stays empty.
  auto noHistory =
      useCase(false).Execute(Context::Background(), {(tmp / "talk.MP4").string(), "", ""}, nullptr, nullptr);
  ASSERT_TRUE(noHistory);
  EXPECT_EQ(noHistory->HistoryRecordID, "");
}

// The length reported and stored is the file's (speech may end long before it); the end of speech
// only when the file's length cannot be probed.
TEST_F(UseCaseTest, DurationIsTheFilesLength) {
  // A probed 40 s length wins over the 900 ms at which the transcript ends; a probed 0 falls back
  // to the transcript's 900 ms, for the result and the record alike.
  for (auto [fileMs, want] : {std::pair<int64_t, int64_t>{40'000, 40'000}, {0, 900}}) {
    probe->fileMs = fileMs;
    auto res = useCase().Execute(Context::Background(), {(tmp / "talk.MP4").string(), "", ""}, nullptr, nullptr);
    ASSERT_TRUE(res) << res.error().Text();
    EXPECT_EQ(res->DurationMs, want) << fileMs;
    auto rec = history->Get(Context::Background(), res->HistoryRecordID);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->DurationMs, want) << fileMs;
  }
}

TEST_F(UseCaseTest, EmptyTranscriptAndFullTextFromSegments) {
  // An all-default transcript has no words, no text and a zero duration, yet Execute succeeds.
  service->result = {};
  auto res = useCase().Execute(Context::Background(), {(tmp / "talk.MP4").string(), "auto", ""}, nullptr, nullptr);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->DurationMs, 0);
  EXPECT_EQ(res->FullText, "");

  // With FullText unset, the use case joins the segment texts with single spaces.
  service->result.Segments = {{std::chrono::seconds(1), std::chrono::seconds(2), "one"},
                              {std::chrono::seconds(2), std::chrono::seconds(3), "two"}};
  probe->value = 500;
  res = useCase().Execute(Context::Background(), {(tmp / "talk.MP4").string(), "auto", ""}, nullptr, nullptr);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->FullText, "one two");
  ASSERT_EQ(res->Segments.size(), 2u);
  // Segment times are shifted as well: 2 s plus the 500 ms offset gives 2500, and 3 s gives 3500.
  EXPECT_EQ(res->Segments[1].StartMs, 2500);
  EXPECT_EQ(res->Segments[1].EndMs, 3500);
}

TEST_F(UseCaseTest, RecognitionFailureIsWrappedAndCleansUp) {
  service->fail = Error::Of(kCancelled);
  auto res = useCase().Execute(Context::Background(), {(tmp / "talk.MP4").string(), "auto", ""}, nullptr, nullptr);
  ASSERT_FALSE(res);
  // The error gets a "transcribe: " prefix, while Is still finds the cancelled kind beneath it.
  EXPECT_EQ(res.error().Text(), "transcribe: context canceled");
  EXPECT_TRUE(Is(res.error(), kCancelled));
  // The WAV existed during recognition; it is removed only afterwards.
  EXPECT_TRUE(service->seenExists);
  EXPECT_TRUE(tempEmpty());
  EXPECT_TRUE(history->List(Context::Background())->empty()) << "nothing is filed on failure";
}

// The whole chain with real ffmpeg/ffprobe and the whisper-cli stand-in.
class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file that whisper_model_path points at.
    txtest::writeFile(tmp / "model.bin", "model");
    fs::create_directories(tmp / "temp");
    cfgPath = tmp / "config.json";
  }
  // Unsets the variable that script() sets, so later tests do not read this test's script.
  void TearDown() override { unsetenv("FAKE_WHISPER_SCRIPT"); }
  void config(const nlohmann::json& cfg) { txtest::writeFile(cfgPath, cfg.dump()); }
  // Writes the JSON that the whisper program is pointed at through FAKE_WHISPER_SCRIPT, and
  // overwrites the variable for this process.
  void script(const nlohmann::json& s) {
    txtest::writeFile(tmp / "script.json", s.dump());
    setenv("FAKE_WHISPER_SCRIPT", (tmp / "script.json").c_str(), 1);
  }
  TranscribeUseCase useCase(std::vector<std::string> glossary = {}) {
    auto tempDir = [this] { return tmp / "temp"; };
    recognition::WhisperTranscriber::GlossaryLoader loader;
    // With no terms, the loader is left empty, so the transcriber gets no glossary function at
    // all.
    if (!glossary.empty()) loader = [glossary] { return glossary; };
    // The transcriber and the use case share one temporary folder, which the tests then expect to
    // find empty.
    return TranscribeUseCase(
        std::make_shared<recognition::WhisperTranscriber>(cfgPath, tempDir, loader),
        std::make_shared<recognition::AudioConverterAdapter>(std::make_shared<ffmpeg::AudioConverter>(cfgPath)),
        history, std::make_shared<recognition::AudioProbeAdapter>(std::make_shared<ffmpeg::Probe>(cfgPath)), tempDir);
  }

  TempDir tmp;
  fs::path cfgPath;
  std::shared_ptr<transcriptionhistory::Store> history =
      std::make_shared<transcriptionhistory::Store>(std::make_shared<DirsIn>(tmp / "ws"));
};

TEST_F(ChainTest, VideoToStoredTranscript) {
  ASSERT_TRUE(txtest::makeVideo(tmp / "clip.mp4", 4, "1.2"));
  // The offset is measured separately, so the expectations follow whatever start ffmpeg gives the
  // audio.
  int64_t offset = txtest::probeAudioStartMs(tmp / "clip.mp4");
  config({{"whisper_cli_path", txtest::fakeWhisper()}, {"whisper_model_path", (tmp / "model.bin").string()}});
  script({{"language", "en"},
          {"segments",
           {{{"from", 0}, {"to", 1000}, {"text", " Hello there,"}},
            {{"from", 1030}, {"to", 2000}, {"text", " my friend."}},
            {{"from", 2000}, {"to", 2050}, {"text", " uh"}},
            {{"from", 2100},
             {"to", 2600},
             {"text", " [_BEG_]"},
             {"tokens", {{{"text", "[_BEG_]"}, {"from", 2100}, {"to", 2100}}}}}}}});
  std::vector<int> progress;
  std::vector<std::string> lines;
  auto res = useCase().Execute(
      Context::Background(), {(tmp / "clip.mp4").string(), "auto", ""}, [&](int p) { progress.push_back(p); },
      [&](const std::string& s) { lines.push_back(s); });
  ASSERT_TRUE(res) << res.error().Text();
  // The segment callback gets every segment's trimmed text, including the short one and the
  // special-token one that the phrases treat differently.
  EXPECT_EQ(lines, (std::vector<std::string>{"Hello there,", "my friend.", "uh", "[_BEG_]"}));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  // Progress only rises across both stages and ends at 100.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

  // The 50 ms phrase is dropped, the 30 ms gap merges; the special-token phrase gives no word.
  EXPECT_EQ(res->Phrases, (std::vector<PhraseDTO>{{"Hello there, my friend.", offset, 2000 + offset},
                                                  {"[_BEG_]", 2100 + offset, 2600 + offset}}));
  EXPECT_EQ(res->FullText, "Hello there, my friend. [_BEG_]");
  // Five words: four from the two merged segments, plus "uh" from the 50 ms segment whose phrase
  // is dropped.
  ASSERT_EQ(res->Words.size(), 5u);
  EXPECT_EQ(res->Words[0], (WordDTO{"Hello", offset, 333 + offset}));
  EXPECT_EQ(res->Words[1].Text, "there,");
  EXPECT_EQ(res->Words[4].Text, "uh");
  // The file's length: 4 s of picture, its audio 1.2 s late, and nothing said after 2.6 s.
  EXPECT_NEAR(res->DurationMs, 5200, 100);
  EXPECT_EQ(res->DetectedLanguage, "en");
  // The temporary folder must be empty, proving both the WAV and the recogniser's scratch files
  // were removed.
  EXPECT_TRUE(fs::is_empty(tmp / "temp")) << "temporary WAV and scratch folder are gone";
  auto rec = history->Get(Context::Background(), res->HistoryRecordID);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->AudioStartOffsetMs, std::optional<int64_t>(offset));
  EXPECT_EQ(rec->DurationMs, res->DurationMs);
}

// "Keep filler words in transcripts" (on unless the machine file turns it off) reaches the
// recogniser as its initial prompt; the fillers it then writes are stored as words.
TEST_F(ChainTest, TheFillerSettingReachesTheRecogniser) {
  ASSERT_TRUE(txtest::makeVideo(tmp / "clip.mp4", 1));
  // One run keeps the setting at its default, the other writes keep_filler_words false into the
  // config.
  for (const bool keep : {true, false}) {
    nlohmann::json cfg = {{"whisper_cli_path", txtest::fakeWhisper()},
                          {"whisper_model_path", (tmp / "model.bin").string()}};
    if (!keep) cfg["keep_filler_words"] = false;
    config(cfg);
    script({{"args_out", (tmp / "args.json").string()},
            {"segments", {{{"from", 0}, {"to", 900}, {"text", " Um, yes."}}}}});
    // pt-BR is requested, yet the prompt expected below is the filler prompt for "pt".
    auto res = useCase().Execute(Context::Background(), {(tmp / "clip.mp4").string(), "pt-BR", ""}, nullptr, nullptr);
    ASSERT_TRUE(res) << res.error().Text();
    auto rec = history->Get(Context::Background(), res->HistoryRecordID);
    ASSERT_TRUE(rec);
    ASSERT_EQ(rec->Words.size(), 2u);
    // The filler is stored as a word either way, since the script writes it whatever the prompt.
    EXPECT_EQ(rec->Words[0].Text, "Um,");
    // The program records its argument list in args.json, which is read back to find --prompt.
    const auto args = nlohmann::json::parse(txtest::readFile(tmp / "args.json")).get<std::vector<std::string>>();
    const auto at = std::find(args.begin(), args.end(), "--prompt");
    if (keep) {
      ASSERT_NE(at, args.end());
      EXPECT_EQ(*(at + 1), whisper::FillerPrompt("pt"));
    } else {
      EXPECT_EQ(at, args.end());
    }
  }
}

TEST_F(ChainTest, MissingModelFailsAfterTheWAVWasMade) {
  ASSERT_TRUE(txtest::makeVideo(tmp / "clip.mp4", 1));
  // A model path of only spaces counts as not configured; that check comes after conversion, so
  // the WAV made for it must still be removed.
  config({{"whisper_cli_path", txtest::fakeWhisper()}, {"whisper_model_path", "   "}});
  auto res = useCase().Execute(Context::Background(), {(tmp / "clip.mp4").string(), "auto", ""}, nullptr, nullptr);
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error().Text(), "transcribe: whisper transcriber: whisper_model_path not configured");
  EXPECT_TRUE(fs::is_empty(tmp / "temp"));

  // This config has no whisper_cli_path at all.
  config({{"whisper_model_path", "/m.bin"}});
  res = useCase().Execute(Context::Background(), {(tmp / "clip.mp4").string(), "auto", ""}, nullptr, nullptr);
  EXPECT_EQ(res.error().Text(), "transcribe: whisper transcriber: whisper_cli_path not configured");

  txtest::writeFile(cfgPath, "{ broken");
  // clip.wav has a .wav name, so no conversion runs, and the error comes from the transcriber
  // loading the broken config.
  res = useCase().Execute(Context::Background(), {(tmp / "clip.wav").string(), "auto", ""}, nullptr, nullptr);
  EXPECT_TRUE(res.error().Text().starts_with("transcribe: whisper transcriber: load config: ")) << res.error().Text();
}

// The user's glossary goes to the program as one prompt and gives its spelling to the words,
// phrases and full text that are stored; a fresh transcript has no word marked edited.
TEST_F(ChainTest, GlossaryIsOfferedAsPromptAndAppliedToTheStoredTranscript) {
  ASSERT_TRUE(txtest::makeVideo(tmp / "clip.mp4", 3));
  config({{"whisper_cli_path", txtest::fakeWhisper()}, {"whisper_model_path", (tmp / "model.bin").string()}});
  // The recognised text spells the glossary terms in lower case and splits "open cv" into two
  // words.
  script({{"args_out", (tmp / "args.json").string()},
          {"segments", {{{"from", 0}, {"to", 2000}, {"text", " I use open cv with brisklet, daily."}}}}});
  auto res = useCase({"Brisklet", "OpenCV", "C++"})
                 .Execute(Context::Background(), {(tmp / "clip.mp4").string(), "auto", ""}, nullptr, nullptr);
  ASSERT_TRUE(res) << res.error().Text();
  auto args = nlohmann::json::parse(txtest::readFile(tmp / "args.json"));
  auto prompt = std::find(args.begin(), args.end(), "--prompt");
  ASSERT_NE(prompt, args.end());
  // The glossary terms are joined with ", " into one --prompt value.
  EXPECT_EQ(*std::next(prompt), "Brisklet, OpenCV, C++");
  auto rec = history->Get(Context::Background(), res->HistoryRecordID).value();
  std::vector<std::string> words;
  for (const auto& w : rec.Words) {
    words.push_back(w.Text);
    EXPECT_FALSE(w.Edited) << w.Text;
  }
  // "open cv" becomes the single word "OpenCV", and "brisklet," takes the glossary spelling while
  // keeping its comma.
  EXPECT_EQ(words, (std::vector<std::string>{"I", "use", "OpenCV", "with", "Brisklet,", "daily."}));
  EXPECT_EQ(rec.FullText, "I use OpenCV with Brisklet, daily.");
  EXPECT_EQ(res->FullText, rec.FullText);
}

}  // namespace
