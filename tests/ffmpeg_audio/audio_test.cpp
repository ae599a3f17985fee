/*
 * Tests ffmpeg audio handling in three groups: a progress parser fed scripted lines, parsing of
 * probed audio start times, and real ffmpeg and ffprobe runs on media generated once per suite.
 * The parser tests call DiagnosticLine, ProgressLine and DiagnosticsEnded directly and compare the
 * percentages the callback receives. The MediaTest fixture builds a 20 s talk video, a short video
 * whose audio must probe later than 1100 ms, a video with no audio track and an empty config, all
 * in one temporary folder that every MediaTest test shares. Conversion tests then check the WAV
 * header, the order of progress reports, the error text and cancellation, and probe tests check
 * start times, audio presence and duration.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "infrastructure/ffmpeg/media/audio.h"
#include "infrastructure/ffmpeg/media/probe.h"
#include "infrastructure/whisper/transcriber.h"
#include "txsupport/tx_support.h"

using namespace brisklet;
using namespace brisklet::ffmpeg;
using txtest::TempDir;

namespace {

// Worked cases: with a 10 s duration (10,000,000 µs), out_time_us=2500000 gives 25 and the
// trailing \r is tolerated. With 80 s, the 4 s line read before the duration appears gives 5 once
// it is known, 8 s gives 10, and "bad" and empty values are skipped. 01:02:03.50 is 3,723,500,000
// µs, so 100, and larger values clamp to 100 with no repeat. In the last case, 5 s of the first
// duration (20 s) gives 25, where the second (10 s) would give 50.
TEST(WAVProgress, TurnsProgressLinesIntoPercentages) {
  struct Case {
    const char* name;
    // "E:" diagnostic line, "O:" progress line, "END" end of diagnostics
    std::vector<std::string> feed;
    std::vector<int> want;
  };
  std::vector<Case> cases = {
      {"rising distinct values and end",
       {"E:  Duration: 00:00:10.00, start: 0.000000, bitrate: 1 kb/s", "O:out_time_us=0", "O:out_time_ms=0",
        "O:out_time_us=2500000\r", "O:out_time_ms=2599999", "O:progress=continue", "O:out_time_us=10000000",
        "O:progress=end"},
       {0, 25, 100}},
      {"lines before the duration are read once it is known",
       {"O:out_time_us=4000000", "O:progress=continue", "E:Duration: 00:01:20.00", "O:out_time_us=8000000",
        "O:out_time_us=bad", "O:out_time_us=", "O:progress=end"},
       {5, 10, 100}},
      {"hours and minutes count; values clamp to 100",
       {"E:  Duration: 01:02:03.50,", "O:out_time_us=3723500000", "O:out_time_us=99999999999", "O:progress=end"},
       {100}},
      {"no duration: only the end reports",
       {"E:  Duration: N/A, bitrate: N/A", "O:out_time_us=1000000", "O:out_time_us=2000000", "END", "O:progress=end"},
       {100}},
      {"only the first duration counts",
       {"E:Duration: 00:00:20.00", "E:Duration: 00:00:10.00", "O:out_time_us=5000000"},
       {25}},
  };
  for (const auto& c : cases) {
    std::vector<int> got;
    // The callback only collects values, so `got` holds exactly what the parser reported, in
    // order.
    WAVProgressParser p([&](int v) { got.push_back(v); });
    for (const auto& f : c.feed) {
      // "END" stands for the end of ffmpeg's diagnostic stream, so case four can end diagnostics
      // before its last progress line.
      if (f == "END") {
        p.DiagnosticsEnded();
      } else if (f.starts_with("E:")) {
        p.DiagnosticLine(f.substr(2));
      } else {
        p.ProgressLine(f.substr(2));
      }
    }
    // Every feed also ends with a DiagnosticsEnded call, sometimes a second one. The expected
    // lists show that this call adds no report of its own: case five stays {25} with no 100.
    p.DiagnosticsEnded();
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(AudioStart, ParsesProbeOutput) {
  struct Case {
    std::string out;
    int64_t want;
  };
  for (const auto& c : std::vector<Case>{{"0.021000\n", 21},
                                         {"N/A", 0},
                                         {"  \n", 0},
                                         {"-0.021", -21},
                                         {"1.2005", 1201},
                                         {"-1.2005", -1201},
                                         {"1.176009", 1176}}) {
    auto got = ParseAudioStartMs(c.out);
    ASSERT_TRUE(got) << c.out;
    EXPECT_EQ(*got, c.want) << c.out;
  }
  // Text that is not a number fails, and the error quotes the input after the "probe audio
  // start_time: parse" prefix.
  auto bad = ParseAudioStartMs("12abc");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Text().starts_with("probe audio start_time: parse \"12abc\": ")) << bad.error().Text();
}

// Real ffmpeg and ffprobe on generated media.
class MediaTest : public ::testing::Test {
 protected:
  // Runs once for the suite. The files it makes are shared, so no test may change them.
  static void SetUpTestSuite() {
    dir = new TempDir();
    ASSERT_TRUE(txtest::makeVideo(*dir / "talk.mp4", 20));
    ASSERT_TRUE(txtest::makeVideo(*dir / "late.mp4", 3, "1.2"));
    // Only the lavfi test pattern is an input, so silent.mp4 has a video stream and no audio
    // stream.
    ASSERT_TRUE(txtest::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=size=160x120:rate=5:duration=2", "-c:v", "libx264", "-preset", "ultrafast",
                             (*dir / "silent.mp4").string()}));
    // An empty JSON object, so unlike missing-tool.json below it sets no ffmpeg_path.
    txtest::writeFile(*dir / "config.json", "{}");
  }
  static void TearDownTestSuite() { delete dir; }
  std::filesystem::path cfg() const { return *dir / "config.json"; }
  static TempDir* dir;
};
TempDir* MediaTest::dir = nullptr;

// Checks a canonical WAV header. Inside the "fmt " chunk, offset 8 is the format code (1 = PCM),
// 10 the channel count, 12 the 32-bit sample rate and 22 the bits per sample. The duration may
// differ from the source by up to 100 ms.
void expectSpeechWav(const std::filesystem::path& p, int64_t wantMs) {
  std::string data = txtest::readFile(p);
  ASSERT_GT(data.size(), 44u);
  EXPECT_NEAR(whisper::wavDurationMs(p), wantMs, 100);
  auto fmt = data.find("fmt ");
  ASSERT_NE(fmt, std::string::npos);
  // Reads two bytes little-endian: the first is the low byte, the second is shifted up by 8.
  auto u16 = [&](size_t at) {
    return static_cast<unsigned char>(data[at]) | (static_cast<unsigned char>(data[at + 1]) << 8);
  };
  EXPECT_EQ(u16(fmt + 8), 1) << "PCM";
  EXPECT_EQ(u16(fmt + 10), 1) << "mono";
  // The rate is built from two 16-bit halves. 16000 fits in the low half, so the high half must be
  // 0.
  EXPECT_EQ(u16(fmt + 12) | (u16(fmt + 14) << 16), 16000) << "rate";
  EXPECT_EQ(u16(fmt + 22), 16) << "bits";
}

// Real conversion with progress: at least three reports, the last one 100, the others strictly
// rising, and the first below 50.
TEST_F(MediaTest, ConvertsWithRisingProgress) {
  std::vector<int> got;
  auto out = *dir / "progress.wav";
  auto st = AudioConverter(cfg()).ConvertToWAV(Context::Background(), (*dir / "talk.mp4").string(), out.string(),
                                               [&](int v) { got.push_back(v); });
  ASSERT_TRUE(st) << st.error().Text();
  expectSpeechWav(out, 20000);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.back(), 100);
  std::vector<int> beforeFinal(got.begin(), got.end() - 1);
  if (!beforeFinal.empty() && beforeFinal.back() == 100) beforeFinal.pop_back();  // 100 may come twice
  // adjacent_find with greater_equal finds the first pair that does not strictly rise. For
  // example, {3, 10, 10} stops at the two 10s and fails.
  EXPECT_TRUE(std::adjacent_find(beforeFinal.begin(), beforeFinal.end(), std::greater_equal<int>()) ==
              beforeFinal.end())
      << "strictly rising before the final 100";
  EXPECT_LT(beforeFinal.front(), 50);
}

// A null callback takes the variant these tests call "simple", and it must still produce the same
// WAV.
TEST_F(MediaTest, ConvertsWithoutProgress) {
  auto out = *dir / "simple.wav";
  auto st =
      AudioConverter(cfg()).ConvertToWAV(Context::Background(), (*dir / "talk.mp4").string(), out.string(), nullptr);
  ASSERT_TRUE(st) << st.error().Text();
  expectSpeechWav(out, 20000);
}

// Two converters: one whose config names a program that does not exist (with spaces around the
// path), and one with the default config. Each is run with and without a progress callback against
// an input that does not exist.
TEST_F(MediaTest, ConversionFailuresCarryTheToolsOutput) {
  txtest::writeFile(*dir / "missing-tool.json", R"({"ffmpeg_path": "  /nonexistent/ffmpeg  "})");
  AudioConverter broken(*dir / "missing-tool.json");
  AudioConverter working(cfg());
  auto noop = [](int) {};
  struct Case {
    const char* name;
    Status st;
    std::string prefix;
    std::string contains;
  };
  std::string missingInput = (*dir / "nothing.mp4").string();
  std::string out = (*dir / "x.wav").string();
  // The four conversions all run while the vector is built, before any check. The progress variant
  // puts ffmpeg's text after "\nstderr: " and the simple variant puts it after "\noutput: ".
  std::vector<Case> cases = {
      {"missing program, progress variant", broken.ConvertToWAV(Context::Background(), missingInput, out, noop),
       "ffmpeg start: ", "/nonexistent/ffmpeg"},
      {"missing program, simple variant", broken.ConvertToWAV(Context::Background(), missingInput, out, nullptr),
       "ffmpeg conversion failed: ", "\noutput: "},
      {"bad input, progress variant", working.ConvertToWAV(Context::Background(), missingInput, out, noop),
       "ffmpeg conversion failed: exit status ", "\nstderr: " + missingInput + ": No such file or directory\n"},
      {"bad input, simple variant", working.ConvertToWAV(Context::Background(), missingInput, out, nullptr),
       "ffmpeg conversion failed: exit status ", "\noutput: " + missingInput + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.st) << c.name;
    EXPECT_TRUE(c.st.error().Text().starts_with(c.prefix)) << c.name << ": " << c.st.error().Text();
    EXPECT_NE(c.st.error().Text().find(c.contains), std::string::npos) << c.name << ": " << c.st.error().Text();
  }
}

// The first progress report cancels the context, and the flag keeps cancel from being called again
// on later reports.
TEST_F(MediaTest, CancellationStopsTheConversion) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  bool cancelled = false;
  auto st = AudioConverter(cfg()).ConvertToWAV(ctx, (*dir / "talk.mp4").string(), (*dir / "c.wav").string(), [&](int) {
    if (!cancelled) cancel();
    cancelled = true;
  });
  // ffmpeg may finish before the kill lands on a fast machine; when it fails, it is a cancellation.
  if (!st) {
    EXPECT_TRUE(Is(st.error(), kCancelled)) << st.error().Text();
  }
}

// For late.mp4, the start must match the helper's own ffprobe reading and be above 1100 ms. A file
// without audio and a failed probe both yield 0, not an error, because value_or(-1) would
// otherwise show -1.
TEST_F(MediaTest, Probes) {
  auto ctx = Context::Background();
  Probe probe(cfg());
  auto late = probe.AudioStreamStartMs(ctx, (*dir / "late.mp4").string());
  ASSERT_TRUE(late);
  EXPECT_EQ(*late, txtest::probeAudioStartMs(*dir / "late.mp4"));
  EXPECT_GT(*late, 1100);
  EXPECT_EQ(probe.AudioStreamStartMs(ctx, (*dir / "silent.mp4").string()).value_or(-1), 0) << "no audio stream";
  EXPECT_EQ(probe.AudioStreamStartMs(ctx, (*dir / "nothing.mp4").string()).value_or(-1), 0) << "probe fails";

  // False is returned for a missing audio track, a missing file and a missing ffprobe alike.
  EXPECT_TRUE(ProbeHasAudioStream(ctx, (*dir / "talk.mp4").string(), "ffprobe"));
  EXPECT_FALSE(ProbeHasAudioStream(ctx, (*dir / "silent.mp4").string(), "ffprobe"));
  EXPECT_FALSE(ProbeHasAudioStream(ctx, (*dir / "nothing.mp4").string(), "ffprobe"));
  EXPECT_FALSE(ProbeHasAudioStream(ctx, (*dir / "talk.mp4").string(), "/nonexistent/ffprobe"));

  // The duration must fall within 100 ms of the 20 s source, and a file that cannot be probed
  // gives 0.
  EXPECT_NEAR(ProbeDurationMs(ctx, (*dir / "talk.mp4").string(), "ffprobe"), 20000, 100);
  EXPECT_EQ(ProbeDurationMs(ctx, (*dir / "nothing.mp4").string(), "ffprobe"), 0);
}

}  // namespace
