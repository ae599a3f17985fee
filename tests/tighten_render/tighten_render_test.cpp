// A talk made of espeak-ng words with silences inserted between them: at the "fast" pace every
// inserted silence over 350 ms goes (less its margins), shorter ones stay, no removal touches a
// word, and the rendered clip lasts the range less the removals within a frame. The captions of
// the tightened cut start on their word's audio in the rendered clip.
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/settings/methods.h"
#include "app/tighten/methods.h"
#include "cut_job/job_fixture.h"

namespace jobtest {
namespace {

using namespace std::chrono_literals;

// The same rate is asked of ffmpeg when each word is turned into raw PCM and is written into the
// WAV header, so a sample count turns into milliseconds as count * 1000 / kRate: 33075 samples is
// 1500 ms.
constexpr int kRate = 22050;  // espeak-ng's sample rate

// One word of the talk and the silence, in milliseconds, laid after its sound; zero puts the next
// word straight after it.
struct Spoken {
  std::string word;
  int64_t silenceAfterMs;
};
// Silences over 350 ms: 800, 500, 1200, 380 and 900; under it: 150 and 250.
const std::vector<Spoken> kTalk = {{"Welcome", 0}, {"back", 800},  {"today", 150}, {"we", 500},
                                   {"talk", 1200}, {"about", 380}, {"short", 0},   {"clips", 250},
                                   {"and", 900},   {"why", 0},     {"they", 0},    {"work", 0}};

// Reads the whole file and copies each pair of bytes into a 16-bit sample in host byte order; an
// odd last byte is dropped by the halving, and an empty or missing file gives no samples.
std::vector<int16_t> ReadRaw(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// Writes a 44-byte PCM WAV header for mono 16-bit audio at kRate, then the samples. 22050 samples
// make 44100 data bytes and a RIFF size of 44136.
void WriteWav(const fs::path& p, const std::vector<int16_t>& samples) {
  std::ofstream out(p, std::ios::binary);
  auto put32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size counts everything after this field: the 36 remaining header bytes plus the data.
  put32(36 + data);
  out.write("WAVEfmt ", 8);
  // fmt chunk of 16 bytes: format 1 (PCM), one channel, the rate, kRate * 2 bytes a second and 2
  // bytes a frame at 16 bits, all matching what ReadRaw produced.
  put32(16);
  put16(1);
  put16(1);
  put32(kRate);
  put32(kRate * 2);
  put16(2);
  put16(16);
  out.write("data", 4);
  put32(data);
  out.write(reinterpret_cast<const char*>(samples.data()), data);
}

// Builds an App over a fresh temporary folder, registers the cut-job, subtitle and tighten methods
// into one table that Call dispatches by name, and records every published event for WaitFor.
class TightenRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so it is given the string's own writable buffer.
    std::string tmpl = (fs::temp_directory_path() / "brisklet-tighten-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    cfgPath = root / "config.json";
    // The config holds only output_path, so rendered clips land under root/out and are removed
    // with the folder.
    std::ofstream(cfgPath) << json{{"output_path", (root / "out").string()}}.dump();
    brisklet::app::Services services;
    services.appConfigPath = cfgPath;
    services.ws = std::make_shared<brisklet::userdata::Workspace>(root / "data", "local");
    // The lambda keeps its own copy of the path, so reading the config does not go through the
    // fixture.
    services.loadConfig = [p = cfgPath] { return brisklet::config::LoadFromFile(p); };
    services.events = std::make_shared<brisklet::bridge::EventHub>();
    services.history = std::make_shared<brisklet::transcriptionhistory::Store>(services.ws);
    services.cutHistory = std::make_shared<brisklet::cuthistory::Store>(services.ws);
    services.cutDrafts = std::make_shared<brisklet::cutdraft::Store>(services.ws);
    // Subscribing before the App is built and started means no event from start-up or a job is
    // missed by the log.
    services.events->Subscribe([this](const std::string& n, const ojson& d) { events.Add(n, d); });
    app = std::make_unique<brisklet::app::App>(std::move(services));
    brisklet::app::RegisterCutJobMethods(*app, table);
    brisklet::app::RegisterSubtitleMethods(*app, table);
    brisklet::app::RegisterTightenMethods(*app, table);
    // Started only after all three method groups are in the table.
    app->Startup();
  }
  void TearDown() override {
    // Jobs are waited for before the folder is removed, so no render is still writing into it.
    app->jobs().WaitAll();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // Speaks each word alone, trims its silence, lays the words out with the silences and muxes the
  // sound under a test picture. Returns the words with their exact timings.
  std::vector<brisklet::entity::Word> MakeTalk() {
    std::vector<int16_t> pcm;
    std::vector<brisklet::entity::Word> words;
    for (const auto& s : kTalk) {
      // Each word gets its own WAV and raw file named after its text.
      const fs::path wav = root / (s.word + ".wav"), raw = root / (s.word + ".raw");
      MustRun({"espeak-ng", "-s", "150", "-w", wav.string(), s.word});
      // Leading and trailing silence off, so the word's timing is its sound.
      MustRun({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", wav.string(), "-af",
               "silenceremove=start_periods=1:start_threshold=-50dB,areverse,"
               "silenceremove=start_periods=1:start_threshold=-50dB,areverse",
               "-f", "s16le", "-ac", "1", "-ar", std::to_string(kRate), raw.string()});
      const auto samples = ReadRaw(raw);
      // Start and end are taken from the sample count before and after the word's samples and
      // rounded down, so each word's timing is where its sound sits in the PCM.
      const int64_t start = static_cast<int64_t>(pcm.size()) * 1000 / kRate;
      pcm.insert(pcm.end(), samples.begin(), samples.end());
      const int64_t end = static_cast<int64_t>(pcm.size()) * 1000 / kRate;
      words.push_back({s.word, start, end});
      // The silence is whole zero samples: 800 ms adds 800 * 22050 / 1000 = 17640 of them, so the
      // gap between two words equals the asked silence to within the rounding of a millisecond.
      pcm.insert(pcm.end(), static_cast<size_t>(s.silenceAfterMs * kRate / 1000), 0);
    }
    // testsrc gives a 25 fps picture; -shortest ends the video with the talk, and the audio is
    // resampled to 44.1 kHz AAC.
    WriteWav(root / "talk.wav", pcm);
    video = root / "talk.mp4";
    MustRun({"ffmpeg",
             "-hide_banner",
             "-loglevel",
             "error",
             "-y",
             "-f",
             "lavfi",
             "-i",
             "testsrc=size=320x180:rate=25",
             "-i",
             (root / "talk.wav").string(),
             "-shortest",
             "-c:v",
             "libx264",
             "-preset",
             "ultrafast",
             "-pix_fmt",
             "yuv420p",
             "-c:a",
             "aac",
             "-ar",
             "44100",
             video.string()});
    return words;
  }

  // Saves a history record that points at the rendered video, with the exact words and a duration
  // ending at the last word, and returns the record's ID as it stands after Save.
  std::string Store(const std::vector<brisklet::entity::Word>& words) {
    brisklet::entity::TranscriptionHistoryRecord rec;
    rec.SourceFilePath = video.string();
    rec.Language = rec.DetectedLanguage = "en";
    rec.AudioStartOffsetMs = 0;
    rec.Words = words;
    rec.DurationMs = words.back().EndMs;
    EXPECT_TRUE(app->services().history->Save(brisklet::Context::Background(), &rec));
    return rec.ID;
  }

  // Find is dereferenced unchecked, so the name must be one of the registered methods.
  brisklet::Result<ojson> Call(const std::string& name, json args) { return (*table.Find(name))(args); }

  fs::path root, cfgPath, video;
  std::unique_ptr<brisklet::app::App> app;
  brisklet::bridge::MethodTable table;
  EventLog events;
};

// Onsets of sound (ends of silences) in a clip's audio, in milliseconds.
std::vector<int64_t> SoundOnsetsMs(const fs::path& clip) {
  // silencedetect reports each quiet stretch of at least 0.1 s under -35 dB on the first audio
  // stream; its end is where sound starts again.
  auto r = Run({"ffmpeg", "-hide_banner", "-nostats", "-i", clip.string(), "-map", "0:a:0", "-af",
                "silencedetect=noise=-35dB:d=0.1", "-f", "null", "-"});
  std::vector<int64_t> out;
  std::istringstream in(r.stdout_text);
  for (std::string line; std::getline(in, line);) {
    auto at = line.find("silence_end: ");
    // The 13 characters skip "silence_end: "; the seconds that follow become rounded milliseconds,
    // so 2.3456 gives 2346.
    if (at != std::string::npos) out.push_back(std::llround(std::stod(line.substr(at + 13)) * 1000));
  }
  return out;
}

// The record's media file does not exist, so every malformed request must be refused on its
// arguments alone; the last case, whose arguments are all valid, reaches the media check and fails
// there.
TEST_F(TightenRenderTest, RequestsAreCheckedBeforeAnyMeasuring) {
  brisklet::entity::TranscriptionHistoryRecord rec;
  rec.SourceFilePath = (root / "missing.mp4").string();
  rec.Words = {{"a", 0, 100}, {"b", 900, 1000}};
  ASSERT_TRUE(app->services().history->Save(brisklet::Context::Background(), &rec));
  struct Case {
    json args;
    std::string error;  // expected start of the error text
  };
  // Arguments are the history id, startMs, endMs and an optional options object, which may also be
  // null.
  const std::vector<Case> cases = {
      {json::array({rec.ID, 0, 1000, {{"pace", "slow"}}}),
       "propose removals: unknown pace \"slow\" (natural, fast or extra-fast)"},
      {json::array({rec.ID, 1000, 1000, nullptr}), "propose removals: endMs: 1000 ms is not after the start (1000 ms)"},
      {json::array({rec.ID, -5, 1000}), "propose removals: startMs: -5 ms is negative"},
      {json::array({rec.ID, 0, 1e12}), "propose removals: endMs: 1000000000000 ms is beyond the longest allowed"},
      {json::array({rec.ID, 0, 1000, {{"marginMs", -1}}}), "propose removals: marginMs: -1 ms is negative"},
      {json::array({rec.ID, 0, 1000, {{"fillers", "yes"}}}), "propose removals: fillers must be"},
      {json::array({rec.ID, 0, 1000, {{"removals", json::array({json{{"startMs", "x"}}})}}}),
       "propose removals: startMs must be"},
      {json::array({" ", 0, 1000}), "propose removals: empty history id"},
      {json::array({rec.ID, 0, 1000}), "propose removals: media \"" + rec.SourceFilePath + "\": no such file"},
  };
  for (const auto& c : cases) {
    auto r = Call("ProposeRemovals", c.args);
    ASSERT_FALSE(r) << c.args.dump();
    // Only the start of the text is compared, so detail after it may vary.
    EXPECT_TRUE(r.error().Text().starts_with(c.error)) << r.error().Text();
  }
}

TEST_F(TightenRenderTest, FastPaceRemovesEveryLongSilenceAndTheRenderLastsTheRest) {
  const auto words = MakeTalk();
  const std::string id = Store(words);
  // The range covers the whole talk, up to the end of its last word.
  const int64_t rangeEnd = words.back().EndMs;

  auto proposed = Call("ProposeRemovals", json::array({id, 0, rangeEnd, {{"pace", "fast"}, {"fillers", true}}}));
  ASSERT_TRUE(proposed) << proposed.error().Text();
  const ojson& removals = (*proposed)["removals"];
  int64_t saved = 0;
  // Every removal must be a pause and lie wholly outside every word: it ends at or before the
  // word's start or starts at or after its end.
  for (const auto& r : removals) {
    const int64_t a = r["startMs"], b = r["endMs"];
    saved += b - a;
    EXPECT_EQ(r["reason"], "pause");
    for (const auto& w : words)
      EXPECT_TRUE(b <= w.StartMs || a >= w.EndMs) << "removal " << a << ".." << b << " cuts " << w.Text;
  }
  EXPECT_EQ((*proposed)["savedMs"], saved);

  // Each silence over 350 ms is removed up to its 120 ms margins (40 ms of measuring slack);
  // the shorter ones are left whole.
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    // Silences of zero ms and rounding gaps between back-to-back words fall under 100 ms and are
    // skipped.
    const int64_t gapStart = words[i].EndMs, gapEnd = words[i + 1].StartMs, gap = gapEnd - gapStart;
    if (gap < 100) continue;
    bool covered = false, touched = false;
    for (const auto& r : removals) {
      const int64_t a = r["startMs"], b = r["endMs"];
      if (a < gapEnd && b > gapStart) touched = true;
      // Covered means the removal reaches within 160 ms of both edges: for a silence from 1000 to
      // 1800 ms it starts by 1160 and ends by 1640.
      if (a <= gapStart + 120 + 40 && b >= gapEnd - 120 - 40) covered = true;
    }
    if (gap > 350) {
      EXPECT_TRUE(covered) << "silence of " << gap << " ms after " << words[i].Text;
    } else {
      EXPECT_FALSE(touched) << "silence of " << gap << " ms after " << words[i].Text;
    }
  }
  // kTalk has exactly five silences over 350 ms, so any further removal would be extra.
  EXPECT_EQ(removals.size(), 5u) << removals.dump();

  // A range running past the video is measured up to the video's end only: an hour or a day past
  // it gives the same answer, and a range starting after the end is refused.
  const json opts = {{"pace", "fast"}, {"fillers", true}};
  // Both ranges run past the end of the media, so both are measured only up to it and must give
  // identical results.
  auto hourPast = Call("ProposeRemovals", json::array({id, 0, rangeEnd + 3'600'000, opts}));
  auto dayPast = Call("ProposeRemovals", json::array({id, 0, rangeEnd + 86'400'000, opts}));
  ASSERT_TRUE(hourPast && dayPast);
  EXPECT_EQ(*hourPast, *dayPast);
  EXPECT_GE((*hourPast)["removals"].size(), removals.size());
  // Removals past the last word may only reach up to 2 s beyond it, allowing for the video running
  // on after the talk.
  for (const auto& r : (*hourPast)["removals"]) EXPECT_LE(r["endMs"].get<int64_t>(), rangeEnd + 2000);
  // No options given: the start is refused before the pace or anything else matters.
  auto after = Call("ProposeRemovals", json::array({id, rangeEnd + 60'000, rangeEnd + 70'000}));
  ASSERT_FALSE(after);
  EXPECT_TRUE(after.error().Text().starts_with("propose removals: startMs: ")) << after.error().Text();
  EXPECT_NE(after.error().Text().find("is at or after the media's end"), std::string::npos);

  // Only the bounds are passed on to the render and the captions; the reason field is dropped.
  json removalIntervals = json::array();
  for (const auto& r : removals) removalIntervals.push_back({{"startMs", r["startMs"]}, {"endMs", r["endMs"]}});
  // One range over the whole talk for one platform, without burnt-in captions, so the clip's
  // length depends only on the removals.
  json request = {
      {"historyRecordId", id},
      {"sourceFilePath", video.string()},
      {"platforms", {"instagram"}},
      {"ranges",
       {{{"startMs", 0}, {"endMs", rangeEnd}, {"burnSubtitles", false}, {"removalIntervals", removalIntervals}}}}};
  ASSERT_TRUE(Call("StartCutJob", json::array({request})));
  auto done = events.WaitFor("cut:job:done", 600s);
  ASSERT_TRUE(done);
  ASSERT_EQ((*done)["allSucceeded"], true) << done->dump(2);
  const fs::path clip = (*done)["results"][0]["files"][0].get<std::string>();
  const ClipFacts facts = Probe(clip);
  // The clip must last the range less the removed time, within 40 ms, which is one frame at 25
  // fps.
  EXPECT_NEAR(facts.duration * 1000, static_cast<double>(rangeEnd - saved), 40.0) << "one frame at 25 fps";

  // Every caption after a removal starts within 100 ms of its word's sound in the clip.
  auto cues = Call("GetSubtitleCues", json::array({{{"historyId", id},
                                                    {"startMs", 0},
                                                    {"endMs", rangeEnd},
                                                    {"removals", removalIntervals},
                                                    {"styleJson", R"({"words_per_cue":1})"}}}));
  ASSERT_TRUE(cues) << cues.error().Text();
  const auto onsets = SoundOnsetsMs(clip);
  ASSERT_FALSE(onsets.empty());
  int checked = 0;
  for (const auto& r : removals) {
    // Adds up every removal ending no later than this one, this one included; that is how much
    // earlier the following word plays in the clip.
    const int64_t removedBefore = [&] {
      int64_t sum = 0;
      for (const auto& x : removals)
        if (x["endMs"].get<int64_t>() <= r["endMs"].get<int64_t>())
          sum += x["endMs"].get<int64_t>() - x["startMs"].get<int64_t>();
      return sum;
    }();
    // The word right after this removal, on the clip's timeline.
    const int64_t wordAt = [&] {
      for (const auto& w : words)
        if (w.StartMs >= r["endMs"].get<int64_t>()) return w.StartMs - removedBefore;
      return int64_t{-1};
    }();
    ASSERT_GE(wordAt, 0);
    // Its caption: the cue starting nearest to it.
    const ojson* cue = nullptr;
    // With one word a cue, the cue nearest to the expected word within 400 ms is taken as its
    // caption.
    for (const auto& c : *cues) {
      const int64_t off = std::llabs(c["startMs"].get<int64_t>() - wordAt);
      if (off < 400 && (!cue || off < std::llabs((*cue)["startMs"].get<int64_t>() - wordAt))) cue = &c;
    }
    ASSERT_NE(cue, nullptr) << "no caption near " << wordAt << " ms: " << cues->dump();
    int64_t nearest = INT64_MAX;
    // The caption start is compared with the nearest onset of sound found in the rendered audio.
    for (int64_t o : onsets) nearest = std::min<int64_t>(nearest, std::llabs(o - (*cue)["startMs"].get<int64_t>()));
    EXPECT_LE(nearest, 100) << "caption " << (*cue)["text"] << " at " << (*cue)["startMs"];
    ++checked;
  }
  // One check for each of the five removals.
  EXPECT_EQ(checked, 5);
}

}  // namespace
}  // namespace jobtest
