// Subtitle files beside rendered clips: their cue times against the captions the render burned
// (first and last frame showing text), after a removal; a clip rendered without captions still gets
// the cues it would have burned; deleting the clip deletes them.
#include <fstream>
#include <regex>
#include <sstream>

#include "cut_job/job_fixture.h"

namespace jobtest {
namespace {

using namespace std::chrono_literals;

// A black 12 s video with a quiet tone, so that any bright pixel in a frame is caption text.
fs::path BlackVideo(const fs::path& dir) {
  fs::path out = dir / "black.mp4";
  MustRun(brisklet::testmedia::LavfiClipArgs("color=c=black:size=640x360:rate=25:duration=12",
                                             "sine=frequency=220:duration=12", out.string()));
  return out;
}

// Presentation times (s) of the frames whose brightest pixel is well above black, and the frame step.
struct CaptionFrames {
  double first = -1, last = -1, step = 0;
};
CaptionFrames BrightFrames(const std::string& clip) {
  auto r = Run({"ffmpeg", "-hide_banner", "-nostats", "-i", clip, "-vf",
                "signalstats,metadata=print:key=lavfi.signalstats.YMAX:file=-", "-an", "-f", "null", "-"});
  CaptionFrames f;
  std::regex frameLine(R"(pts_time:([0-9.]+))"), valueLine(R"(YMAX=([0-9.]+))");
  double t = -1, previous = -1;
  std::istringstream in(r.stdout_text);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, frameLine)) {
      previous = t;
      t = std::stod(m[1]);
      if (previous >= 0 && f.step == 0) f.step = t - previous;
    } else if (std::regex_search(line, m, valueLine) && std::stod(m[1]) > 120) {
      if (f.first < 0) f.first = t;
      f.last = t;
    }
  }
  return f;
}

// Start and end (ms) of every cue of an .srt file.
std::vector<std::pair<int64_t, int64_t>> SrtTimes(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::regex cue(R"((\d\d):(\d\d):(\d\d),(\d\d\d) --> (\d\d):(\d\d):(\d\d),(\d\d\d))");
  std::vector<std::pair<int64_t, int64_t>> out;
  for (std::sregex_iterator it(text.begin(), text.end(), cue), end; it != end; ++it) {
    auto ms = [&](int k) {
      return std::stoll((*it)[k]) * 3600000 + std::stoll((*it)[k + 1]) * 60000 + std::stoll((*it)[k + 2]) * 1000 +
             std::stoll((*it)[k + 3]);
    };
    out.emplace_back(ms(1), ms(5));
  }
  return out;
}

class ClipSubtitles : public JobFixture {};

TEST_F(ClipSubtitles, CueTimesMatchTheBurnedCaptionsAfterARemovalAndGoWithTheClip) {
  brisklet::entity::TranscriptionHistoryRecord rec;
  rec.SourceFilePath = BlackVideo(root).string();
  rec.DurationMs = 12000;
  rec.AudioStartOffsetMs = 0;
  for (int i = 0; i < 14; ++i) rec.Words.push_back({i % 4 == 3 ? "done." : "word", 600 + i * 700, 600 + i * 700 + 500});
  ASSERT_TRUE(app->services().history->Save(brisklet::Context::Background(), &rec));

  // The same range twice: with captions burned, and without (its files hold what it would burn).
  // The removal takes 2.5 s out of the middle, so every later cue moves.
  json range = {{"startMs", 1000},        {"endMs", 9500},
                {"burnSubtitles", true},  {"cutEffectStart", "none"},  // no fade dims the first or last captions
                {"cutEffectEnd", "none"}, {"removalIntervals", json::array({{{"startMs", 2000}, {"endMs", 4500}}})}};
  json plain = range;
  plain["burnSubtitles"] = false;
  json request = {{"sourceFilePath", rec.SourceFilePath},
                  {"platforms", {"instagram"}},
                  {"historyRecordId", rec.ID},
                  {"ranges", {range, plain}}};
  ASSERT_TRUE(Call("StartCutJob", json::array({request})));
  auto done = events.WaitFor("cut:job:done", 900s);
  ASSERT_TRUE(done);
  WaitForNoJobs();
  ASSERT_EQ((*done)["allSucceeded"], true) << done->dump(2);
  const ojson& result = (*done)["results"][0];
  ASSERT_EQ(result["files"].size(), 2u);
  const std::string burned = result["files"][0], unburned = result["files"][1];
  const std::string stem = burned.substr(0, burned.size() - 4);
  EXPECT_EQ(result["subtitleFiles"],
            ojson::array({stem + ".srt", stem + ".vtt", unburned.substr(0, unburned.size() - 4) + ".srt",
                          unburned.substr(0, unburned.size() - 4) + ".vtt"}));

  const auto cues = SrtTimes(stem + ".srt");
  ASSERT_FALSE(cues.empty());
  const CaptionFrames frames = BrightFrames(burned);
  ASSERT_GT(frames.step, 0);
  ASSERT_GE(frames.first, 0) << "no caption was burned";
  // The first frame showing text is the first frame at or after the first cue's start; the last
  // one is the last frame before the last cue's end.
  EXPECT_NEAR(frames.first * 1000, static_cast<double>(cues.front().first), frames.step * 1000 + 1);
  EXPECT_NEAR((frames.last + frames.step) * 1000, static_cast<double>(cues.back().second), frames.step * 1000 + 1);
  EXPECT_LE(cues.back().second, 6000 + 50) << "cue times are in clip time after the removal";
  EXPECT_EQ(BrightFrames(unburned).first, -1) << "the plain clip has no caption";
  EXPECT_EQ(SrtTimes(unburned.substr(0, unburned.size() - 4) + ".srt"), cues);

  std::ifstream vtt(stem + ".vtt");
  std::string vttText((std::istreambuf_iterator<char>(vtt)), {});
  EXPECT_TRUE(vttText.starts_with("WEBVTT\n\n"));

  ASSERT_TRUE(Call("DeleteCutFile", json::array({rec.ID, burned})));
  EXPECT_FALSE(fs::exists(stem + ".srt"));
  EXPECT_FALSE(fs::exists(stem + ".vtt"));
  auto index = app->services().cutHistory->Load(rec.ID);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->at(0).SubtitleFiles.size(), 2u) << "only the other clip's files stay listed";
}

}  // namespace
}  // namespace jobtest
