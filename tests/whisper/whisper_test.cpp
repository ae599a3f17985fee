#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "infrastructure/whisper/transcriber.h"
#include "support/wait_until.h"
#include "txsupport/tx_support.h"

using namespace brisklet;
using namespace brisklet::whisper;
using txtest::TempDir;

namespace {

// The word-start marker: a token beginning with it starts a new word, and the marker is not kept
// in the word text.
const std::string kMark = "\xE2\x96\x81";

// Bracketed and <|...|> special tokens are dropped. A punctuation piece extends the word's end but
// not its confidence, so "Hello," ends at 450 with 0.9. A joined sub-word takes the lowest nonzero
// probability, so 0.9 and 0.6 give 0.6. A leading space or the marker starts a new word.
TEST(MergeTokens, JoinsSubWordsAndPunctuation) {
  struct Case {
    const char* name;
    std::vector<Token> tokens;
    std::vector<Word> want;
  };
  std::vector<Case> cases = {
      {"punctuation extends the word but keeps its confidence",
       {{"[_BEG_]", 0, 0, 0.99},
        {" Hello", 0, 400, 0.9},
        {",", 400, 450, 0.2},
        {" world", 500, 900, 0.8},
        {"!", 900, 950, 0.1},
        {"<|endoftext|>", 950, 950, 0.5}},
       {{"Hello,", 0, 450, 0.9}, {"world!", 500, 950, 0.8}}},
      {"word-start mark joins following pieces with the lowest probability",
       {{kMark + "trans", 100, 200, 0.9}, {"cription", 200, 400, 0.6}, {kMark + "ok", 400, 500, 0.7}},
       {{"transcription", 100, 400, 0.6}, {"ok", 400, 500, 0.7}}},
      {"zero probability never lowers the confidence",
       {{" a", 0, 10, 0.5}, {"b", 10, 20, 0.0}, {"c", 20, 30, 0.7}},
       {{"abc", 0, 30, 0.5}}},
      {"a piece without a current word starts one",
       {{"Hi", 0, 100, 0.4}, {" there", 100, 200, 0.3}},
       {{"Hi", 0, 100, 0.4}, {"there", 100, 200, 0.3}}},
      {"only special tokens give one empty word over the segment",
       {{"<|en|>", 10, 10, 0.9}, {" [_TT_42]", 20, 20, 0.9}},
       {{"", 1000, 2000, 0}}},
      {"no tokens give no words", {}, {}},
  };
  for (const auto& c : cases) {
    // The segment span 1000 to 2000 ms matters only when no real token exists, giving the empty
    // word over that span with confidence 0.
    EXPECT_EQ(mergeTokens(c.tokens, 1000, 2000), c.want) << c.name;
  }
}

// whisper-cli escapes only quotes and backslashes, and its tokens are raw bytes: a character may be
// split over two tokens and a token may hold a control character. The result must still parse,
// with the split character whole again in its word.
TEST(ResultJSON, ToleratesRawBytesAndControlCharactersInTokens) {
  // As written by the program: raw bytes and a raw tab inside strings, quotes escaped.
  const std::string doc =
      "{\"result\":{\"language\":\"pt\"},\"transcription\":["
      "{\"offsets\":{\"from\":0,\"to\":900},\"text\":\" ol\xC3\xA1 a\tb \\\"q\\\"\","
      "\"tokens\":[{\"text\":\" ol\xC3\",\"offsets\":{\"from\":0,\"to\":300},\"p\":0.9},"
      "{\"text\":\"\xA1\",\"offsets\":{\"from\":300,\"to\":400},\"p\":0.8},"
      "{\"text\":\" a\tb\",\"offsets\":{\"from\":400,\"to\":600},\"p\":0.7},"
      "{\"text\":\" \\\"q\\\"\",\"offsets\":{\"from\":600,\"to\":800},\"p\":0.6},"
      "{\"text\":\" \xFF\",\"offsets\":{\"from\":800,\"to\":900},\"p\":0.5}]}]}";
  // The split character's two tokens rejoin into one word spanning 0 to 400 with the lower
  // probability, 0.8. The raw tab survives, escaped quotes are unescaped, and a lone byte that is
  // not valid UTF-8 is replaced by the three-byte sequence in the expected list.
  auto r = parseResultJSON(doc);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->Language, "pt");
  ASSERT_EQ(r->Phrases.size(), 1u);
  EXPECT_EQ(r->Phrases[0].Text, "ol\xC3\xA1 a\tb \"q\"");
  const std::vector<Word> want = {
      {"ol\xC3\xA1", 0, 400, 0.8}, {"a\tb", 400, 600, 0.7}, {"\"q\"", 600, 800, 0.6}, {"\xEF\xBF\xBD", 800, 900, 0.5}};
  EXPECT_EQ(r->Words, want);
  EXPECT_FALSE(parseResultJSON(R"({"transcription": [)").has_value()) << "a truncated file is still an error";
}

TEST(Timestamps, ParsesClockTexts) {
  struct Case {
    std::string text;
    int64_t want;
  };
  // Both h:m:s and m:s forms work, and digits past milliseconds are truncated, so 1.123456 s gives
  // 1123. A bare seconds value gives 0, an unreadable minutes field counts as 0 while its seconds
  // still count, and empty gives 0.
  for (const auto& c : std::vector<Case>{{"00:01:05.5", 65500},
                                         {"00:07.25", 7250},
                                         {"01:00:00.000", 3600000},
                                         {"00:00:01.123456", 1123},
                                         {"12.5", 0},
                                         {"00:xx:03.000", 3000},
                                         {"", 0}}) {
    EXPECT_EQ(parseTimestampMs(c.text), c.want) << c.text;
  }
}

TEST(Language, Normalises) {
  // The input is trimmed and lower-cased, and anything from '-' or '_' on is dropped; empty or
  // blank input becomes "auto".
  for (auto [in, want] : std::vector<std::pair<std::string, std::string>>{{"EN-US", "en"},
                                                                          {" en_gb ", "en"},
                                                                          {"En-Gb", "en"},
                                                                          {"pt_BR", "pt"},
                                                                          {"PT-br", "pt"},
                                                                          {"", "auto"},
                                                                          {"  ", "auto"},
                                                                          {"de", "de"},
                                                                          {" FR ", "fr"}}) {
    EXPECT_EQ(normalizeLanguage(in), want) << in;
  }
}

TEST(PostProcess, DropsMergesAndSplits) {
  struct Case {
    const char* name;
    std::vector<Phrase> in;
    std::vector<Phrase> want;
  };
  // With the defaults, neighbours merge when the gap is 0 to 50 ms, and an overlap never merges.
  // The 90 ms "x" is dropped first, which leaves a 40 ms gap, so "a" and "b" merge. Long phrases
  // split into four-word pieces with time shared per word, so 9 s over 9 words gives 4 s, 4 s and
  // 1 s. A phrase of 4.001 s with 3 words stays whole.
  std::vector<Case> cases = {
      {"gap of 50 ms merges", {{"a", 0, 1000}, {"b", 1050, 2000}}, {{"a b", 0, 2000}}},
      {"gap of 51 ms stays apart", {{"a", 0, 1000}, {"b", 1051, 2000}}, {{"a", 0, 1000}, {"b", 1051, 2000}}},
      {"overlap never merges", {{"a", 0, 1000}, {"b", 900, 2000}}, {{"a", 0, 1000}, {"b", 900, 2000}}},
      {"too short phrases are dropped first",
       {{"a", 0, 1000}, {"x", 1010, 1100}, {"b", 1040, 2000}},
       {{"a b", 0, 2000}}},
      {"4.001 s with 3 words stays one piece", {{"one two three", 0, 4001}}, {{"one two three", 0, 4001}}},
      {"9 s with 9 words splits 4/4/1",
       {{"a b c d e f g h i", 10000, 19000}},
       {{"a b c d", 10000, 14000}, {"e f g h", 14000, 18000}, {"i", 18000, 19000}}},
      {"a long phrase without words passes", {{"   ", 0, 9000}}, {{"   ", 0, 9000}}},
  };
  for (const auto& c : cases) EXPECT_EQ(PostProcess(c.in), c.want) << c.name;
  // The extra arguments raise the shortest allowed phrase, so phrases of 150 ms and 140 ms are
  // both dropped.
  EXPECT_EQ(PostProcess({{"a", 0, 150}, {"b", 160, 300}}, 0, 200, 0).size(), 0u) << "custom shortest phrase";
}

TEST(WavDuration, ReadsChunks) {
  TempDir tmp;
  txtest::writeWav(tmp / "ten.wav", 10000);
  txtest::writeWav(tmp / "list.wav", 2500, 16000, 1, 16, true);
  txtest::writeWav(tmp / "stereo.wav", 3000, 44100, 2, 16);
  txtest::writeFile(tmp / "text.wav", "not a wav file at all");
  std::string noFmt = std::string("RIFF") + std::string(4, '\0') + "WAVEdata" + std::string(4, '\x10') + "xxxx";
  txtest::writeFile(tmp / "nofmt.wav", noFmt);
  // 10 s at 16 kHz, mono, 16-bit gives 320000 data bytes after the 44-byte header.
  EXPECT_EQ(txtest::readFile(tmp / "ten.wav").size(), 44u + 320000u);
  EXPECT_EQ(wavDurationMs(tmp / "ten.wav"), 10000);
  EXPECT_EQ(wavDurationMs(tmp / "list.wav"), 2500);
  EXPECT_EQ(wavDurationMs(tmp / "stereo.wav"), 3000);
  // A non-WAV file, a data chunk with no "fmt " chunk, and a missing file all give 0 rather than
  // an error.
  EXPECT_EQ(wavDurationMs(tmp / "text.wav"), 0);
  EXPECT_EQ(wavDurationMs(tmp / "nofmt.wav"), 0);
  EXPECT_EQ(wavDurationMs(tmp / "missing.wav"), 0);
}

TEST(OutputLines, FeedSegmentsAndAMonotonicProgress) {
  std::vector<int> progress;
  std::vector<std::string> segments;
  ProgressGate gate([&](int v) { progress.push_back(v); });
  SegmentFunc seg = [&](const std::string& s) { segments.push_back(s); };
  // Line handling uses a 60000 ms length. Segment ends give progress: 30 s is 50 %, so the stderr
  // 40 % is below the gate and dropped, and 36 s gives 60 %. The 61 s end is over the length and
  // is capped at 99, so only stderr can report 100. Segment text is trimmed, including the
  // trailing CR.
  LineHandlers h{60000, &gate, &seg};
  h.StdoutLine("[00:00:00.000 --> 00:00:30.000]   hello there  \r");
  h.StderrLine("whisper_print_progress_callback: progress =  40%");
  h.StdoutLine("[00:00:30.000 --> 00:00:36.000]   behind the gate");  // 60 %
  h.StderrLine("progress = 55 %");                                    // not above 60
  h.StdoutLine("[00:00:36.000 --> 00:01:01.000]   past the end");     // capped at 99
  h.StderrLine("progress = 100%");
  h.StdoutLine("not a segment line");
  h.StdoutLine("[00:00:01.000 --> 00:00:02.000]    ");  // blank text: no segment
  h.StderrLine("progress = abc%");
  EXPECT_EQ(segments, (std::vector<std::string>{"hello there", "behind the gate", "past the end"}));
  EXPECT_EQ(progress, (std::vector<int>{50, 60, 99, 100}));

  std::vector<int> zeroLength;
  ProgressGate gate2([&](int v) { zeroLength.push_back(v); });
  // With length 0, segment lines give no progress and a null segment callback is allowed. The gate
  // never passes 0, and 150 % is clamped to 100.
  LineHandlers noLength{0, &gate2, nullptr};
  noLength.StdoutLine("[00:00:00.000 --> 00:00:30.000]   text");
  noLength.StderrLine("progress = 0%");
  noLength.StderrLine("progress = 150%");
  EXPECT_EQ(zeroLength, (std::vector<int>{100})) << "0 is never passed, values clamp to 100";
}

// Four threads offer interleaved values up to 100 at once. What is passed on must rise strictly
// and end at 100, so a late lower or equal offer is dropped even under races.
TEST(ProgressGate, RisesUnderConcurrentOffers) {
  std::mutex mu;
  std::vector<int> seen;
  ProgressGate gate([&](int v) {
    std::lock_guard l(mu);
    seen.push_back(v);
  });
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t) {
    ts.emplace_back([&, t] {
      for (int v = t; v <= 100; v += 4) gate.Offer(v);
    });
  }
  for (auto& t : ts) t.join();
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()) && std::adjacent_find(seen.begin(), seen.end()) == seen.end());
  EXPECT_EQ(seen.back(), 100);
}

// The runner against the whisper-cli stand-in.
class RunnerTest : public ::testing::Test {
 protected:
  // A 4 s silent WAV, a fake model file, and the scratch folder where the runner keeps its per-run
  // output.
  void SetUp() override {
    txtest::writeFile(tmp / "model.bin", "fake model");
    txtest::writeWav(tmp / "audio.wav", 4000);
    std::filesystem::create_directory(tmp / "scratch");
  }
  // Removing the variable keeps a later test from inheriting this test's script.
  void TearDown() override { unsetenv("FAKE_WHISPER_SCRIPT"); }
  void script(const nlohmann::json& s) {
    txtest::writeFile(tmp / "script.json", s.dump());
    setenv("FAKE_WHISPER_SCRIPT", (tmp / "script.json").c_str(), 1);
  }
  bool scratchEmpty() const { return std::filesystem::is_empty(tmp / "scratch"); }
  Transcriber runner(std::string bin = txtest::fakeWhisper()) const {
    return Transcriber(bin, (tmp / "model.bin").string(), (tmp / "scratch").string());
  }

  TempDir tmp;
};

// The third segment has blank text, so it appears in neither the phrases nor the segment
// callbacks. A segment without tokens is split at spaces into "Hello," and "world!", while the
// token segment joins into "Transcription" with the lower 0.4.
TEST_F(RunnerTest, TranscribesThroughTheProgram) {
  script({{"language", "en"},
          {"args_out", (tmp / "args.json").string()},
          {"segments",
           {{{"from", 0}, {"to", 1500}, {"text", " Hello, world!"}},
            {{"from", 1500},
             {"to", 3000},
             {"text", " Trans cription"},
             {"tokens",
              {{{"text", kMark + "Trans"}, {"from", 1500}, {"to", 2000}, {"p", 0.9}},
               {{"text", "cription"}, {"from", 2000}, {"to", 3000}, {"p", 0.4}}}}},
            {{"from", 3000}, {"to", 3500}, {"text", "  "}}}}});
  std::vector<int> progress;
  std::vector<std::string> segments;
  auto res = runner().Transcribe(
      Context::Background(), (tmp / "audio.wav").string(), "EN-us", [&](int v) { progress.push_back(v); },
      [&](const std::string& s) { segments.push_back(s); });
  ASSERT_TRUE(res) << res.error().Text();
  EXPECT_EQ(res->Language, "en");
  EXPECT_EQ(res->Phrases, (std::vector<Phrase>{{"Hello, world!", 0, 1500}, {"Trans cription", 1500, 3000}}));
  ASSERT_EQ(res->Words.size(), 3u);
  EXPECT_EQ(res->Words[0].Text, "Hello,");
  EXPECT_EQ(res->Words[1].Text, "world!");
  EXPECT_EQ(res->Words[2], (Word{"Transcription", 1500, 3000, 0.4}));
  EXPECT_EQ(segments, (std::vector<std::string>{"Hello, world!", "Trans cription"}));
  EXPECT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(scratchEmpty());

  auto args = nlohmann::json::parse(txtest::readFile(tmp / "args.json")).get<std::vector<std::string>>();
  ASSERT_EQ(args.size(), 14u);
  // Index 6 is the output prefix: a per-run folder under scratch ending in "/out". It varies, so
  // it is replaced before the whole list is compared; "EN-us" arrives as "-l en".
  EXPECT_TRUE(args[6].starts_with((tmp / "scratch" / "brisklet-whisper-").string()) && args[6].ends_with("/out"));
  args[6] = "OUT";
  EXPECT_EQ(args, (std::vector<std::string>{"-m", (tmp / "model.bin").string(), "-f", (tmp / "audio.wav").string(),
                                            "-ojf", "-of", "OUT", "--max-len", "20", "--split-on-word", "--temperature",
                                            "0.0", "-l", "en"}));
}

// With filler words kept, the recogniser gets a disfluent prompt in the transcription language;
// its words still arrive and parse (fillers included).
TEST_F(RunnerTest, KeepingFillersPassesAPromptInTheTranscriptionLanguage) {
  struct Case {
    bool keep;
    const char* language;
    std::string prompt;  // "" = no --prompt at all
  };
  // Only English and Portuguese have a filler prompt, chosen after normalising the region away.
  // "auto", an unknown language, or fillers not kept pass no --prompt at all.
  const std::vector<Case> cases = {
      {true, "en-GB", FillerPrompt("en")},
      {true, "pt-BR", FillerPrompt("pt")},
      {true, "auto", ""},
      {true, "fr", ""},
      {false, "en", ""},
  };
  ASSERT_NE(FillerPrompt("en"), "");
  ASSERT_NE(FillerPrompt("pt"), FillerPrompt("en"));
  for (const auto& c : cases) {
    script({{"args_out", (tmp / "args.json").string()},
            {"segments", {{{"from", 0}, {"to", 1200}, {"text", " Um, so, uh, yes."}}}}});
    Transcriber keeper((txtest::fakeWhisper()), (tmp / "model.bin").string(), (tmp / "scratch").string(), c.keep);
    auto res = keeper.Transcribe(Context::Background(), (tmp / "audio.wav").string(), c.language, nullptr, nullptr);
    ASSERT_TRUE(res) << res.error().Text();
    std::vector<std::string> words;
    for (const auto& w : res->Words) words.push_back(w.Text);
    EXPECT_EQ(words, (std::vector<std::string>{"Um,", "so,", "uh,", "yes."})) << c.language;
    auto args = nlohmann::json::parse(txtest::readFile(tmp / "args.json")).get<std::vector<std::string>>();
    auto at = std::find(args.begin(), args.end(), "--prompt");
    if (c.prompt.empty()) {
      EXPECT_EQ(at, args.end()) << c.language;
    } else {
      ASSERT_NE(at, args.end()) << c.language;
      ASSERT_NE(at + 1, args.end());
      EXPECT_EQ(*(at + 1), c.prompt);
    }
  }
}

TEST_F(RunnerTest, FailuresCarryTheirCauseAndLeaveNoScratch) {
  struct Case {
    const char* name;
    nlohmann::json script;
    std::string bin;
    std::string prefix;
    std::string contains;
  };
  // The run error carries the exit status and the program's stderr. A missing result file also
  // appends stderr after the open error. A missing binary fails at start, and no case may leave
  // anything in scratch.
  std::vector<Case> cases = {
      {"program fails",
       {{"mode", "fail"}, {"exit_code", 3}, {"stderr", "model is broken"}},
       "",
       "whisper: run: exit status 3\nstderr: ",
       "model is broken\n"},
      {"no result file",
       {{"mode", "no_json"}},
       "",
       "whisper: read output json: open ",
       "no such file or directory\nstderr: "},
      {"invalid result file", {{"mode", "bad_json"}}, "", "whisper: parse output json: ", ""},
      {"program missing", nlohmann::json::object(), (tmp / "nope" / "whisper-cli").string(), "whisper: start: ", ""},
  };
  for (const auto& c : cases) {
    script(c.script);
    auto res = runner(c.bin.empty() ? txtest::fakeWhisper() : c.bin)
                   .Transcribe(Context::Background(), (tmp / "audio.wav").string(), "", nullptr, nullptr);
    ASSERT_FALSE(res) << c.name;
    EXPECT_TRUE(res.error().Text().starts_with(c.prefix)) << c.name << ": " << res.error().Text();
    EXPECT_NE(res.error().Text().find(c.contains), std::string::npos) << c.name << ": " << res.error().Text();
    EXPECT_TRUE(scratchEmpty()) << c.name;
  }
}

TEST_F(RunnerTest, CancellationKillsTheProgram) {
  script({{"mode", "hang"}, {"segments", {{{"from", 0}, {"to", 1000}, {"text", " first"}}}}});
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::atomic<bool> sawSegment{false};
  std::thread canceller([&, cancel = cancel] {
    EXPECT_TRUE(tests::WaitUntil([&] { return sawSegment.load(); }, std::chrono::seconds(60)));
    cancel();
  });
  auto res = runner().Transcribe(ctx, (tmp / "audio.wav").string(), "de", nullptr,
                                 [&](const std::string&) { sawSegment = true; });
  canceller.join();
  ASSERT_FALSE(res);
  EXPECT_TRUE(Is(res.error(), kCancelled)) << res.error().Text();
  EXPECT_TRUE(res.error().Text().starts_with("whisper: run: ")) << res.error().Text();
  EXPECT_TRUE(scratchEmpty());
}

}  // namespace
