// Render jobs through the bound methods: a full job for three platforms on generated media,
// cancellation in the middle of a render, the crash fallback of the subtitle pass, and the
// request rules.
#include <dirent.h>
#include <algorithm>
#include <atomic>

#include <regex>
#include <set>
#include <thread>

#include "app/render/cut_jobs.h"
#include "cut_job/job_fixture.h"
#include "fakes/captured_log.h"
#include "support/wait_until.h"

namespace jobtest {
namespace {

using namespace std::chrono_literals;

// Command lines of running processes that mention needle.
std::vector<std::string> ProcessesMentioning(const std::string& needle) {
  // Walks /proc and keeps the command lines of processes that contain both the needle and
  // "ffmpeg". Without /proc the list is empty.
  std::vector<std::string> found;
  DIR* d = ::opendir("/proc");
  if (!d) return found;
  while (dirent* e = ::readdir(d)) {
    std::string pid = e->d_name;
    // Only all-digit entries are process ids; entries such as "self" are skipped.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), {});
    // cmdline separates arguments with NUL bytes, so they are joined with spaces before searching.
    for (char& c : cmd) c = c == '\0' ? ' ' : c;
    if (cmd.find(needle) != std::string::npos && cmd.find("ffmpeg") != std::string::npos) found.push_back(cmd);
  }
  ::closedir(d);
  return found;
}

// Range A is 12 s with a 2 s removal, so its clip is 10 s; range B is 8 s. As fractions of the
// 1080x1920 frame, the image covers x 648–972, y 576–864. The video overlay covers x 54–486, y
// 1056–1440 from 1 s to 4 s.
json FullRequest(const std::string& historyID, const Media& m) {
  json rangeA = {
      {"startMs", 10000},
      {"endMs", 22000},
      {"burnSubtitles", true},
      {"cutEffectStart", "fade"},
      {"cutEffectEnd", "vignette_end"},
      {"removalIntervals", json::array({{{"startMs", 3000}, {"endMs", 5000}}})},
      {"focusKeyframes", json::array({{{"atMs", 0}, {"x", 0.1}, {"transition", "EASE "}},
                                      {{"atMs", 6000}, {"x", 0.9}, {"transition", "ease"}}})},
      {"imageOverlays", json::array({{{"id", "i1"},
                                      {"filePath", m.image.string()},
                                      {"x", 0.6},
                                      {"y", 0.3},
                                      {"width", 0.3},
                                      {"height", 0.15},
                                      {"startMs", 0},
                                      {"durationMs", 10000},
                                      {"opacity", 1},
                                      {"effectIn", "fade"},
                                      {"zIndex", 1}}})},
      {"videoOverlays", json::array({{{"id", "v1"},
                                      {"filePath", m.overlayClip.string()},
                                      {"timelineStartMs", 1000},
                                      {"durationMs", 3000},
                                      {"x", 0.05},
                                      {"y", 0.55},
                                      {"width", 0.4},
                                      {"height", 0.2},
                                      {"opacity", 1},
                                      {"volume", 0.8},
                                      {"zIndex", 2}}})},
  };
  // Range B has no effects or overlays, only captions from the stored words.
  json rangeB = {{"startMs", 40000}, {"endMs", 48000}, {"burnSubtitles", true}};
  // One music track at 0.3 volume starts at the clip's beginning, with durationMs left at 0.
  return {{"historyRecordId", historyID},
          {"sourceFilePath", m.video.string()},
          {"platforms", {"instagram", "youtube_shorts", "tiktok"}},
          {"ranges", {rangeA, rangeB}},
          {"audioTracks", json::array({{{"id", "t1"},
                                        {"path", m.music.string()},
                                        {"volume", 0.3},
                                        {"timelineStartMs", 0},
                                        {"fileOffsetMs", 0},
                                        {"durationMs", 0}}})}};
}

class CutJobTest : public JobFixture {};

// Three platforms times two ranges give six clips, and the test checks paths, media facts, shared
// content, overlays, progress, index records, stats and telemetry.
TEST_F(CutJobTest, OneJobRendersEveryRangeForEveryPlatform) {
  brisklet::fakes::CapturedLog log;
  std::string historyID = StoreTranscript();
  // A screen lists the clips when the final event arrives: they must be recorded by then.
  std::atomic<int> recordsAtDone{-1};
  app->services().events->Subscribe([&](const std::string& n, const ojson&) {
    if (n != "cut:job:done") return;
    auto recs = app->services().cutHistory->Load(historyID);
    recordsAtDone = recs ? static_cast<int>(recs->size()) : -2;
  });
  auto id = Call("StartCutJob", json::array({FullRequest(historyID, *media)}));
  ASSERT_TRUE(id) << id.error().Text();
  // Job ids are "job-" followed by 16 lowercase hex digits.
  EXPECT_TRUE(std::regex_match(id->get<std::string>(), std::regex("job-[0-9a-f]{16}")));

  auto done = events.WaitFor("cut:job:done", 900s);
  ASSERT_TRUE(done) << "no cut:job:done";
  WaitForNoJobs();
  const ojson& d = *done;
  EXPECT_EQ(d["jobId"], *id);
  EXPECT_EQ(d["historyRecordId"], historyID);
  EXPECT_EQ(d["sourceFileName"], "talk.mp4");
  EXPECT_EQ(d["anySucceeded"], true);
  ASSERT_EQ(d["allSucceeded"], true) << d.dump(2);
  ASSERT_EQ(d["results"].size(), 3u);
  // -1 would mean the subscriber never saw cut:job:done, and -2 that the index had nothing for the
  // history id.
  EXPECT_EQ(recordsAtDone.load(), 3) << "the index holds the job's records when cut:job:done is emitted";

  std::vector<std::string> platforms = {"instagram", "youtube_shorts", "tiktok"};
  std::vector<std::string> prefixes = {"ig", "yts", "tt"};
  std::vector<std::string> clips;
  // Results come back in the request's platform order.
  for (size_t i = 0; i < 3; ++i) {
    const ojson& r = d["results"][i];
    EXPECT_EQ(r["platform"], platforms[i]);
    EXPECT_FALSE(r.contains("error"));
    // <output>/<stem>_<id>/<platform>/<prefix>_part_<id>.mp4
    fs::path dir = r["outputDir"].get<std::string>();
    EXPECT_EQ(dir.filename(), platforms[i]);
    EXPECT_TRUE(std::regex_match(dir.parent_path().filename().string(), std::regex("talk_[0-9a-f]{8}")));
    EXPECT_EQ(dir.parent_path().parent_path(), outDir);
    ASSERT_EQ(r["files"].size(), 2u);
    for (const auto& f : r["files"]) {
      std::string clip = f.get<std::string>();
      EXPECT_TRUE(
          std::regex_match(fs::path(clip).filename().string(), std::regex(prefixes[i] + "_part_[0-9a-f]{8}\\.mp4")))
          << clip;
      clips.push_back(clip);
    }
  }

  // Six clips and six thumbnails; 1080x1920 with sound; removals subtracted from the length.
  for (size_t i = 0; i < clips.size(); ++i) {
    SCOPED_TRACE(clips[i]);
    std::string thumb = clips[i].substr(0, clips[i].size() - 4) + "_thumbnail.jpg";
    EXPECT_TRUE(fs::exists(thumb));
    ClipFacts f = Probe(clips[i]);
    EXPECT_EQ(f.width, 1080);
    EXPECT_EQ(f.height, 1920);
    EXPECT_TRUE(f.hasAudio);
    double want = i % 2 == 0 ? 10.0 : 8.0;  // 12 s minus a 2 s removal; 8 s
    EXPECT_NEAR(f.duration, want, 0.25);
  }
  // No temporary or intermediate file with any of these prefixes remains in the output folder.
  EXPECT_TRUE(FilesStartingWith(outDir, {"_tmp_", "_pre_", "t_", "p_"}).empty());
  // The platforms receive the same picture and sound: one render per range, one encode each, and
  // every platform's clip (and thumbnail) has the same content as the first platform's.
  EXPECT_EQ(log.Count("msg=render.stage stage=pass1 "), 2);
  EXPECT_EQ(log.Count("stage=pass2_burn"), 0);
  EXPECT_EQ(log.Count("stage=removal_extract"), 0);
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  // clips[i % 2] is the same range's clip for the first platform, and later platforms must match
  // it byte for byte.
  for (size_t i = 2; i < clips.size(); ++i) {
    SCOPED_TRACE(clips[i]);
    const std::string& first = clips[i % 2];
    EXPECT_TRUE(bytes(clips[i]) == bytes(first));
    EXPECT_TRUE(bytes(clips[i].substr(0, clips[i].size() - 4) + "_thumbnail.jpg") ==
                bytes(first.substr(0, first.size() - 4) + "_thumbnail.jpg"));
  }

  // What the frames show: the watermark (top left, red), the image (blue) and the video
  // overlay (green) where the request put them.
  const std::string& a = clips[0];
  auto red = BoxColour(a, 3.0, 40, 40, 100, 60);
  EXPECT_GT(red[0], 180);
  EXPECT_LT(red[1], 90);
  // This box lies inside the image overlay's area (x 648–972, y 576–864).
  auto blue = BoxColour(a, 3.0, 700, 620, 100, 100);
  EXPECT_GT(blue[2], 180);
  EXPECT_LT(blue[0], 90);
  // The clip overlay is dark green (0, 128, 0), a colour the test pattern never shows.
  auto darkGreen = [](std::array<int, 3> c) { return std::abs(c[1] - 128) < 30 && c[0] < 40 && c[2] < 40; };
  // At 2.5 s the box at x 100, y 1100 sits inside the video overlay (x 54–486, y 1056–1440), which
  // shows from 1 s to 4 s.
  EXPECT_TRUE(darkGreen(BoxColour(a, 2.5, 100, 1100, 100, 100)));
  EXPECT_FALSE(darkGreen(BoxColour(a, 6.0, 100, 1100, 100, 100)));  // its 3 s ended at 4 s
  // Frames kept for a look: captions at the bottom, overlays, watermark.
  fs::path frames = root.parent_path() / "brisklet-job-frames";
  fs::create_directories(frames);
  MustRun({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-ss", "2.5", "-i", a, "-frames:v", "1",
           (frames / "range_a_2.5s.png").string()});
  MustRun({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-ss", "4", "-i", clips[1], "-frames:v", "1",
           (frames / "range_b_4s.png").string()});

  // The captions came from the stored words, drawn in each range's one run.
  EXPECT_EQ(log.Count("[ffmpeg burn] cmd: "), 2);
  std::string all = log.All();
  EXPECT_NE(all.find("drawtext"), std::string::npos);

  // Progress reached the end on every platform.
  std::set<std::string> finished;
  // Every progress event must carry this job's id; a platform counts as finished once an encode
  // event has current equal to total.
  for (const auto& p : events.All("cut:progress")) {
    EXPECT_EQ(p["jobId"], *id);
    if (p["stage"] == "encode" && p["current"] == p["total"]) finished.insert(p["platform"].get<std::string>());
  }
  EXPECT_EQ(finished, (std::set<std::string>{"instagram", "youtube_shorts", "tiktok"}));
  EXPECT_TRUE(events.All("cut:job:cancelled").empty());

  // The index holds one record per platform with that platform's own files.
  auto listed = Call("ListCutsForHistory", json::array({historyID}));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*listed)[i]["id"], id->get<std::string>() + "-" + platforms[i]);
    ASSERT_EQ((*listed)[i]["files"].size(), 2u);
    for (size_t j = 0; j < 2; ++j) EXPECT_EQ((*listed)[i]["files"][j], clips[i * 2 + j]);
  }
  auto stats = Call("GetDashboardStats", json::array());
  ASSERT_TRUE(stats);
  // Two cuts, each rendered for three platforms.
  EXPECT_EQ((*stats)["deliveredCutCount"], 2);
  EXPECT_EQ((*stats)["deliveredFileCount"], 6);
  EXPECT_EQ((*stats)["transcriptionCount"], 1);
  EXPECT_NE((*stats)["lastActivityAt"], "");
  // Telemetry covered the job.
  EXPECT_EQ(log.Count("event=job_start"), 1);
  EXPECT_EQ(log.Count("event=encoder_selected"), 1);
  EXPECT_EQ(log.Count("event=platform_done"), 3);
  EXPECT_EQ(log.Count("event=job_done"), 1);
}

// Two 30 s ranges on two platforms keep the job busy long enough to observe it and cancel it
// mid-render.
TEST_F(CutJobTest, CancellingMidRenderStopsEverythingAndRecordsNothing) {
  std::string historyID = StoreTranscript();
  json range = {{"startMs", 0},
                {"endMs", 30000},
                {"burnSubtitles", true},
                {"removalIntervals", json::array({{{"startMs", 1000}, {"endMs", 2000}}})}};
  json request = {{"historyRecordId", historyID},
                  {"sourceFilePath", media->video.string()},
                  {"platforms", {"instagram", "tiktok"}},
                  {"ranges", {range, range}}};
  auto id = Call("StartCutJob", json::array({request}));
  ASSERT_TRUE(id) << id.error().Text();

  // Wait until the clips are being rendered, then cancel.
  const bool rendering = brisklet::tests::WaitUntil(
      [&] {
        // A render counts as started once an ffmpeg process mentioning the output folder carries a
        // part name.
        for (const auto& cmd : ProcessesMentioning(outDir.string())) {
          // Clips are encoded under a temporary name (".brisklet-part-<id>") and renamed when whole.
          if (cmd.find("brisklet-part-") != std::string::npos || cmd.find("_part_") != std::string::npos) return true;
        }
        return false;
      },
      60s);
  ASSERT_TRUE(rendering) << "no render seen";

  // Within the encode, progress rises with a time left; the board a reloaded page reads has the
  // job's cuts and its share done; the same cut cannot be started again meanwhile.
  auto encodingPercents = [&] {
    std::vector<int> out;
    for (const auto& p : events.All("cut:progress")) {
      if (p["stage"] == "encoding" && p["platform"] == "instagram") out.push_back(p["percent"].get<int>());
    }
    return out;
  };
  (void)brisklet::tests::WaitUntil([&] { return !encodingPercents().empty() && encodingPercents().back() >= 2; }, 60s);
  std::vector<int> percents = encodingPercents();
  ASSERT_FALSE(percents.empty()) << "no progress within the encode";
  // Percentages never go down within the encode.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_GE(percents.back(), 2);
  EXPECT_LT(percents.back(), 100);
  bool timeLeft = false;
  for (const auto& p : events.All("cut:progress")) timeLeft = timeLeft || p.contains("timeLeftMs");
  EXPECT_TRUE(timeLeft);
  auto board = app->runningJobs->CutJobs();
  ASSERT_EQ(board.size(), 1u);
  // The board lists each range as a start and end pair, in request order.
  EXPECT_EQ(board[0].ranges, (std::vector<std::pair<int64_t, int64_t>>{{0, 30000}, {0, 30000}}));
  EXPECT_GE(board[0].percent, 1);
  json other = request;
  // This request shares its first range with the running job, and it is refused with a message
  // naming the running job.
  other["ranges"] = {range, {{"startMs", 40000}, {"endMs", 45000}}};
  auto second = Call("StartCutJob", json::array({other}));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().Text(), "start cut job: this cut is already rendering (job " + id->get<std::string>() + ")");
  EXPECT_EQ(app->runningJobs->CutJobs().size(), 1u);

  // After cancelling, every ffmpeg process writing under the output folder must exit.
  ASSERT_TRUE(Call("CancelCutJob", json::array({*id})));
  EXPECT_TRUE(brisklet::tests::WaitUntil([&] { return ProcessesMentioning(outDir.string()).empty(); }))
      << "the render outlived its cancel";

  auto cancelled = events.WaitFor("cut:job:cancelled", 60s);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ((*cancelled)["jobId"], *id);
  EXPECT_EQ((*cancelled)["historyRecordId"], historyID);
  WaitForNoJobs();
  EXPECT_TRUE(events.All("cut:job:done").empty());
  // A cancelled job records nothing, so the history has no cut list at all.
  EXPECT_TRUE(Call("ListCutsForHistory", json::array({historyID}))->is_null());
  EXPECT_TRUE(FilesStartingWith(outDir, {"_tmp_", "_pre_"}).empty());
  // A second cancel of the same job fails just as an unknown id does.
  auto again = Call("CancelCutJob", json::array({*id}));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "cut job " + id->get<std::string>() + " not found or already finished");
}

// The configured ffmpeg is a script that crashes on drawtext, so the subtitle burn fails while the
// clip is still delivered.
TEST_F(CutJobTest, CrashedSubtitlePassStillDeliversTheClip) {
  fs::path stand = root / "ffmpeg";
  fs::copy_file(fs::path(BRISKLET_SOURCE_DIR) / "tests/fakes/ffmpeg_crash_on_drawtext.sh", stand);
  // owner_all makes the copied script executable.
  fs::permissions(stand, fs::perms::owner_all);
  WriteConfig({{"ffmpeg_path", stand.string()}});
  brisklet::fakes::CapturedLog log;
  std::string historyID = StoreTranscript();
  json request = {{"historyRecordId", historyID},
                  {"sourceFilePath", media->video.string()},
                  {"platforms", {"tiktok"}},
                  {"ranges", {{{"startMs", 5000}, {"endMs", 8000}, {"burnSubtitles", true}}}}};
  ASSERT_TRUE(Call("StartCutJob", json::array({request})));
  auto done = events.WaitFor("cut:job:done", 600s);
  ASSERT_TRUE(done);
  WaitForNoJobs();
  ASSERT_EQ((*done)["allSucceeded"], true) << done->dump(2);
  std::string clip = (*done)["results"][0]["files"][0];
  // The 5000–8000 range still yields a 3 s clip without captions, and both warnings are logged
  // exactly once.
  EXPECT_NEAR(Probe(clip).duration, 3.0, 0.25);
  EXPECT_EQ(log.Count("[WARNING] subtitle burn crashed (signal): signal: segmentation fault"), 1);
  EXPECT_EQ(log.Count("[WARNING] rendered " + clip + " without subtitles (signal fallback)"), 1);
  EXPECT_TRUE(FilesStartingWith(outDir, {"_tmp_", "_pre_"}).empty());
}

// Each bad request is refused by StartCutJob with the exact message, before any job exists.
TEST_F(CutJobTest, RequestRulesAndJobsWithoutUsableWork) {
  struct Case {
    json request;
    std::string error;
  };
  json range = {{"startMs", 0}, {"endMs", 1000}};
  // A source path of only spaces counts as empty. 604800000 ms, the cap for any time, is 7 × 24 ×
  // 3600 × 1000, and range starts are also checked against the probed 120 s length.
  for (const Case& c : std::vector<Case>{
           {{{"sourceFilePath", "  "}, {"platforms", {"tiktok"}}, {"ranges", {range}}},
            "start cut job: empty source file path"},
           {{{"sourceFilePath", "/v.mp4"}, {"platforms", json::array()}, {"ranges", {range}}},
            "start cut job: no platforms"},
           {{{"sourceFilePath", "/v.mp4"}, {"platforms", {"tiktok"}}}, "start cut job: no ranges"},
           {{{"sourceFilePath", media->video.string()},
             {"platforms", {"tiktok"}},
             {"ranges", {range}},
             {"loudness", "-23"}},
            "start cut job: loudness: want -14, -16 or off, got \"-23\""},
           // Ranges and times inside them are checked against the 120 s source before the job starts.
           {{{"sourceFilePath", media->video.string()},
             {"platforms", {"tiktok"}},
             {"ranges", {range, {{"startMs", 0}, {"endMs", 1'000'000'000'000}}}}},
            "start cut job: ranges[1].endMs: 1000000000000 ms is beyond the longest allowed (604800000 ms)"},
           {{{"sourceFilePath", media->video.string()},
             {"platforms", {"tiktok"}},
             {"ranges", {{{"startMs", 130000}, {"endMs", 140000}}}}},
            "start cut job: ranges[0].startMs: 130000 ms is at or after the media's end (120.0 s)"},
           {{{"sourceFilePath", media->video.string()},
             {"platforms", {"tiktok"}},
             {"ranges",
              {{{"startMs", 0},
                {"endMs", 1000},
                {"removalIntervals", {{{"startMs", 0}, {"endMs", 10'000'000'000'000'000}}}}}}}},
            "start cut job: ranges[0].removalIntervals[0].endMs: 1e+16 ms is beyond the longest allowed (604800000 "
            "ms)"},
           {{{"sourceFilePath", (media->dir / "none.mp4").string()}, {"platforms", {"tiktok"}}, {"ranges", {range}}},
            "start cut job: media \"" + (media->dir / "none.mp4").string() + "\": no such file"},
       }) {
    // Every case must fail, with exactly its message.
    auto r = Call("StartCutJob", json::array({c.request}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), c.error);
  }
  auto unknown = Call("CancelCutJob", json::array({"job-0000000000000000"}));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Text(), "cut job job-0000000000000000 not found or already finished");

  // The only range is unusable: done at once with nothing.
  ASSERT_TRUE(Call("StartCutJob", json::array({{{"historyRecordId", " h "},
                                                {"sourceFilePath", media->video.string()},
                                                {"platforms", {"tiktok"}},
                                                {"ranges", {{{"startMs", 5000}, {"endMs", 4000}}}}}})));
  // The job starts, but its only range is reversed, so it finishes at once with no results. The
  // history id comes back trimmed from " h " to "h".
  auto done = events.WaitFor("cut:job:done", 60s);
  ASSERT_TRUE(done);
  EXPECT_EQ((*done)["historyRecordId"], "h");
  EXPECT_TRUE((*done)["results"].is_array() && (*done)["results"].empty());
  EXPECT_EQ((*done)["anySucceeded"], false);
  EXPECT_EQ((*done)["allSucceeded"], false);
  WaitForNoJobs();
}

// An unsupported platform fails only its own result; the tiktok result in the same job still
// succeeds.
TEST_F(CutJobTest, UnsupportedPlatformFailsOnlyItsOwnSlot) {
  WriteConfig({{"render_telemetry", false}});
  json request = {{"sourceFilePath", media->video.string()},
                  {"platforms", {"facebook", "tiktok"}},
                  {"ranges", {{{"startMs", 1000}, {"endMs", 2000}}}}};
  ASSERT_TRUE(Call("StartCutJob", json::array({request})));
  auto done = events.WaitFor("cut:job:done", 600s);
  ASSERT_TRUE(done);
  WaitForNoJobs();
  // Results keep the request's platform order, with the failed slot holding its error and an empty
  // file list.
  const ojson& r = (*done)["results"];
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["platform"], "facebook");
  EXPECT_EQ(r[0]["error"], "unsupported platform: facebook");
  EXPECT_EQ(r[0]["success"], false);
  EXPECT_TRUE(r[0]["files"].is_array() && r[0]["files"].empty());
  EXPECT_EQ(r[1]["success"], true);
  EXPECT_EQ((*done)["anySucceeded"], true);
  EXPECT_EQ((*done)["allSucceeded"], false);
  // Without a history id nothing is recorded.
  EXPECT_EQ((*Call("GetDashboardStats", json::array()))["deliveredCutCount"], 0);
}

}  // namespace
}  // namespace jobtest
