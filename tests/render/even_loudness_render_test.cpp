// Clips rendered through the splitter with the real ffmpeg come out upload-ready: a quiet mono
// voice and a hot full-scale mix both land at the loudness target with their true peak under the
// ceiling, as 48 kHz stereo AAC with BT.709 tags and the moov box first, in one video encode per
// clip; with the setting off the loudness is the source's.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/process.h"
#include "infrastructure/ffmpeg/media/loudness.h"
#include "infrastructure/ffmpeg/splitter/splitter.h"

namespace brisklet::ffmpeg {
namespace {

namespace fs = std::filesystem;

// Output is combined so that stdout_text also holds error messages, which the assertions print on
// failure.
ProcessResult RunTool(std::vector<std::string> argv) {
  ProcessOptions opts;
  opts.argv = std::move(argv);
  opts.combine_output = true;
  return RunProcess(Context::Background(), opts);
}

// The real executor, counting the runs that encode video.
class CountingExecutor : public OSCommandExecutor {
 public:
  // Both run paths count first and then hand the call unchanged to the real executor, so clips are
  // actually encoded.
  CommandOutput Run(const ContextPtr& ctx, const std::string& program, const std::vector<std::string>& args) override {
    count(args);
    return OSCommandExecutor::Run(ctx, program, args);
  }
  CommandOutput RunReportingProgress(const ContextPtr& ctx, const std::string& program,
                                     const std::vector<std::string>& args, const ProgressLineFn& onProgress) override {
    count(args);
    return OSCommandExecutor::RunReportingProgress(ctx, program, args, onProgress);
  }
  // Read by Render once the split returns; Render makes a new executor for every clip, so the
  // count covers that clip only.
  std::atomic<int> videoEncodes{0};

 private:
  // Adds one for each "-c:v" in a run, so a run that names a video codec counts even when that
  // codec is "copy".
  void count(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
      if (a == "-c:v") ++videoEncodes;
    }
  }
};

// Fields keep ffprobe's own strings; codec joins type and name, for example "video/h264" or
// "audio/aac".
struct Stream {
  std::string codec, profile, primaries, transfer, matrix, frameRate;
  int sampleRate = 0, channels = 0;
};

// Returns an empty list when ffprobe fails or its output is not JSON, so the stream-count
// assertions fail rather than throw.
std::vector<Stream> ProbeStreams(const fs::path& file) {
  auto r = RunTool({"ffprobe", "-v", "error", "-show_entries",
                    "stream=codec_type,codec_name,profile,sample_rate,channels,color_primaries,color_transfer,"
                    "color_space,r_frame_rate",
                    "-of", "json", file.string()});
  std::vector<Stream> out;
  // With a null callback and exceptions off, bad JSON gives a discarded value instead of throwing.
  auto j = nlohmann::json::parse(r.stdout_text, nullptr, false);
  if (!r.status || j.is_discarded()) return out;
  for (const auto& s : j.value("streams", nlohmann::json::array())) {
    Stream st;
    st.codec = s.value("codec_type", "") + "/" + s.value("codec_name", "");
    st.profile = s.value("profile", "");
    st.primaries = s.value("color_primaries", "");
    st.transfer = s.value("color_transfer", "");
    st.matrix = s.value("color_space", "");
    st.frameRate = s.value("r_frame_rate", "");
    // ffprobe writes sample_rate as a JSON string, hence atoi; channels comes as a number.
    st.sampleRate = std::atoi(s.value("sample_rate", "0").c_str());
    st.channels = s.value("channels", 0);
    out.push_back(st);
  }
  return out;
}

// True when the file's "moov" box comes before its "mdat" box.
bool MoovFirst(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Only the first 64 KiB are searched (1 << 16 bytes); a shorter file leaves the rest as zeros,
  // and a moov box beyond this window reads as false.
  std::string head(1 << 16, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  const size_t moov = head.find("moov"), mdat = head.find("mdat");
  // A moov with no mdat found in the window counts as moov first.
  return moov != std::string::npos && (mdat == std::string::npos || moov < mdat);
}

class EvenLoudnessRender : public ::testing::Test {
 protected:
  // The three 6 s sources are made once and shared by every test in the suite through the static
  // dir_.
  static void SetUpTestSuite() {
    std::string tmpl = (fs::temp_directory_path() / "even_loudness_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // audioArgs go after the codec options and before -shortest and the output name, so they set
    // the output's channels and sample rate; -shortest ends the file at the shorter stream.
    auto make = [](const std::string& audio, std::vector<std::string> audioArgs, const fs::path& out) {
      std::vector<std::string> argv = {"ffmpeg",  "-hide_banner", "-loglevel",
                                       "error",   "-y",           "-f",
                                       "lavfi",   "-i",           "testsrc=size=320x180:rate=10:duration=6",
                                       "-f",      "lavfi",        "-i",
                                       audio,     "-c:v",         "libx264",
                                       "-preset", "ultrafast",    "-pix_fmt",
                                       "yuv420p", "-c:a",         "aac",
                                       "-b:a",    "256k"};
      // The aevalsrc expression below escapes its commas with a backslash so the filter parser
      // does not read them as separators between filters.
      argv.insert(argv.end(), audioArgs.begin(), audioArgs.end());
      argv.insert(argv.end(), {"-shortest", out.string()});
      auto r = RunTool(argv);
      ASSERT_TRUE(r.status) << r.stdout_text;
    };
    // A quiet lapel voice: a mono tone at about -30 LUFS, 22 050 Hz.
    make("sine=frequency=440:sample_rate=22050:duration=6,volume=-8.3dB", {"-ac", "1", "-ar", "22050"},
         dir_ / "quiet.mp4");
    // A hot mix: pink noise at about -8 LUFS whose peaks reach full scale.
    make("anoisesrc=color=pink:amplitude=1:sample_rate=48000:duration=6,volume=9dB,alimiter=limit=1:level=0",
         {"-ac", "2"}, dir_ / "loud.mp4");
    // A quiet voice with clicks near full scale: the lift would push them far over the ceiling.
    make("aevalsrc=0.05*sin(2*PI*440*t)+if(lt(mod(t\\,1)\\,0.0005)\\,0.6\\,0):sample_rate=22050:duration=6",
         {"-ac", "1", "-ar", "22050"}, dir_ / "spiky.mp4");
  }
  // Deletes the sources and every rendered clip folder.
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // One 4-second clip of `source` rendered with the given loudness target; its path.
  fs::path Render(const std::string& source, std::optional<double> target, const std::string& outDir,
                  int* videoEncodes = nullptr) {
    auto exec = std::make_shared<CountingExecutor>();
    // The config path names a file that does not exist, and the selector is Linux with hardware
    // off and nothing probed, so the plain software profile is used.
    VideoSplitter splitter(dir_ / "no-config.json", exec, EncoderSelector{"linux", false, {}}, nullptr, 1);
    TimeRange r;
    r.StartMs = 1000;
    // Cuts 1 s to 5 s, a 4 s clip from inside the 6 s source.
    r.EndMs = 5000;
    r.LoudnessTargetLufs = target;
    auto got = splitter.SplitVideoSocialWithProgress(Context::Background(), (dir_ / source).string(),
                                                     (dir_ / outDir).string(), "talk", "ig", {r}, nullptr);
    EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().Text());
    // An empty path tells the caller the render failed; the encode count is left untouched in that
    // case.
    if (!got || got->size() != 1) return {};
    if (videoEncodes) *videoEncodes = exec->videoEncodes.load();
    return got->front();
  }

  // On failure the error is recorded and a default reading is returned, so the test goes on and
  // reports every mismatch.
  static LoudnessReading Measure(const fs::path& file) {
    auto got = MeasureFileLoudness(Context::Background(), "ffmpeg", file.string());
    EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().Text());
    return got.value_or(LoudnessReading{});
  }

  static inline fs::path dir_;
};

TEST_F(EvenLoudnessRender, QuietAndLoudSourcesReachTheTarget) {
  for (const char* source : {"quiet.mp4", "loud.mp4", "spiky.mp4"}) {
    // Tags every failure in this iteration with the source name.
    SCOPED_TRACE(source);
    const LoudnessReading before = Measure(dir_ / source);
    int encodes = 0;
    // Each source renders into its own folder, so clips from different sources cannot overwrite
    // one another.
    const fs::path clip = Render(source, -14.0, std::string("on-") + source, &encodes);
    ASSERT_FALSE(clip.empty());
    const LoudnessReading after = Measure(clip);
    // Writes the before and after readings into the test report, for looking at how far each
    // source moved.
    RecordProperty(std::string(source) + "_before",
                   fmt::format("{} LUFS {} dBTP", before.integratedLufs, before.truePeakDb));
    RecordProperty(std::string(source) + "_after",
                   fmt::format("{} LUFS {} dBTP", after.integratedLufs, after.truePeakDb));
    // The target is met within 1 LU whatever the source loudness, and the true peak stays at or
    // below -1 dBTP, spiky source included.
    EXPECT_NEAR(after.integratedLufs, -14.0, 1.0) << "source was " << before.integratedLufs;
    EXPECT_LE(after.truePeakDb, -1.0);
    // Loudness correction must not add a second run with "-c:v".
    EXPECT_EQ(encodes, 1) << "one video encode per clip";

    const std::vector<Stream> streams = ProbeStreams(clip);
    // Exactly one video and one audio stream, with no extra streams.
    ASSERT_EQ(streams.size(), 2u);
    for (const Stream& s : streams) {
      if (s.codec == "video/h264") {
        EXPECT_EQ(s.profile, "High");
        EXPECT_EQ(s.primaries, "bt709");
        EXPECT_EQ(s.transfer, "bt709");
        EXPECT_EQ(s.matrix, "bt709");
        EXPECT_EQ(s.frameRate, "10/1");
      } else {
        EXPECT_EQ(s.codec, "audio/aac");
        EXPECT_EQ(s.profile, "LC");
        // The quiet and spiky sources are 22 050 Hz mono, so resampling to 48 kHz and upmixing to
        // two channels happen in the render.
        EXPECT_EQ(s.sampleRate, 48000);
        EXPECT_EQ(s.channels, 2);
      }
    }
    EXPECT_TRUE(MoovFirst(clip));
  }
}

TEST_F(EvenLoudnessRender, OffKeepsTheSourcesLoudness) {
  // The mono voice goes to both channels at the same loudness.
  const double sourceQuiet = Measure(dir_ / "quiet.mp4").integratedLufs;
  const fs::path clip = Render("quiet.mp4", std::nullopt, "off-quiet");
  ASSERT_FALSE(clip.empty());
  EXPECT_NEAR(Measure(clip).integratedLufs, sourceQuiet, 0.5);
  const std::vector<Stream> streams = ProbeStreams(clip);
  ASSERT_EQ(streams.size(), 2u);
  // Index 1 is taken to be audio: ffprobe lists the video stream first here.
  EXPECT_EQ(streams[1].sampleRate, 48000);
  EXPECT_EQ(streams[1].channels, 2);
}

// The source has no audio stream at all, yet a loudness target is still set.
TEST_F(EvenLoudnessRender, SourceWithoutSoundStillRenders) {
  auto r = RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=320x180:rate=10:duration=3", "-c:v", "libx264", "-preset", "ultrafast",
                    (dir_ / "silent.mp4").string()});
  ASSERT_TRUE(r.status) << r.stdout_text;
  // The lambda lets the result be kept as a const path while EXPECT still records why a render
  // failed.
  const fs::path clip = [&] {
    auto exec = std::make_shared<OSCommandExecutor>();
    VideoSplitter splitter(dir_ / "no-config.json", exec, EncoderSelector{"linux", false, {}}, nullptr, 1);
    TimeRange t;
    t.StartMs = 0;
    t.EndMs = 2500;
    t.LoudnessTargetLufs = -14.0;
    auto got = splitter.SplitVideoSocialWithProgress(Context::Background(), (dir_ / "silent.mp4").string(),
                                                     (dir_ / "silent-out").string(), "talk", "ig", {t}, nullptr);
    EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().Text());
    return got && !got->empty() ? fs::path(got->front()) : fs::path();
  }();
  ASSERT_FALSE(clip.empty());
  const std::vector<Stream> streams = ProbeStreams(clip);
  // No audio stream is added to a clip whose source has none.
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].codec, "video/h264");
}

}  // namespace
}  // namespace brisklet::ffmpeg
