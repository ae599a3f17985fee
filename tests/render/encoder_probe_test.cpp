/*
 * Checks how the program's list of encoders is found and how the encoder selector is built from
 * it. DetectAvailableEncoders runs the program at the given path with "-hide_banner -encoders" and
 * keeps the names listed after the dashed marker. The outcome is cached per program, failures
 * included, so the fixture clears that cache before and after each test. Each test gets a fresh
 * temp folder of shell scripts that append their arguments to a ".calls" file, which shows how
 * many times the probe really ran.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "infrastructure/ffmpeg/invocation/render_encoders.h"

namespace brisklet::ffmpeg {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so Calls gives "" for a script that never
// ran.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class EncoderProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEncoderCacheForTesting();
    std::string tmpl = (fs::temp_directory_path() / "encoder_probe_XXXXXX").string();
    // mkdtemp rewrites the XXXXXX inside the buffer itself, so the folder name is only known from
    // tmpl after this call; it returns null when the folder cannot be made.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    ResetEncoderCacheForTesting();
    fs::remove_all(dir_);
  }
  // A stand-in ffmpeg that records each start (with its arguments) and then runs body.
  fs::path Script(const std::string& name, const std::string& body) {
    const fs::path p = dir_ / name;
    // The script first appends its whole argument list as one line to "<name>.calls", so each line
    // in that file is one run; the log path is single-quoted for the shell.
    std::ofstream(p) << "#!/bin/sh\necho \"$@\" >> '" << (dir_ / (name + ".calls")).string() << "'\n" << body;
    // Without the execute bit the probe could not start the script at all.
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }
  std::string Calls(const std::string& name) { return ReadAll(dir_ / (name + ".calls")); }
  fs::path dir_;
};

TEST_F(EncoderProbe, ProbesOncePerProgramAndRemembersFailures) {
  const fs::path ok =
      Script("ok", R"(printf 'Encoders:\n ------\n V....D libx264   H.264\n V....D h264_videotoolbox  VT\n'
echo 'to stderr' >&2
)");
  const auto ctx = Context::Background();
  const std::set<std::string> want = {"libx264", "h264_videotoolbox"};
  // The padded path and the trimmed one share one cache entry: after two lookups the log holds a
  // single run. Text the script writes to stderr does not reach the parsed list.
  EXPECT_EQ(DetectAvailableEncoders(ctx, "  " + ok.string() + " "), want);
  EXPECT_EQ(DetectAvailableEncoders(ctx, ok.string()), want);
  EXPECT_EQ(Calls("ok"), "-hide_banner -encoders\n");

  // This script lists a valid encoder after the marker but exits with status 1, and the result is
  // still empty; the second lookup does not rerun it, so a failed probe is cached too.
  const fs::path bad = Script("bad", "echo ' ------'\necho ' V..... libx264 x'\nexit 1\n");
  EXPECT_TRUE(DetectAvailableEncoders(ctx, bad.string()).empty());
  EXPECT_TRUE(DetectAvailableEncoders(ctx, bad.string()).empty());
  EXPECT_EQ(Calls("bad"), "-hide_banner -encoders\n");

  EXPECT_TRUE(DetectAvailableEncoders(ctx, (dir_ / "no-such-ffmpeg").string()).empty());

  config::Config cfg;
  cfg.FFmpegPath = ok.string();
  cfg.HardwareAcceleration = true;
  EncoderSelector sel = buildEncoderSelector(ctx, cfg);
  EXPECT_EQ(sel.Platform, "linux");
  EXPECT_TRUE(sel.HWAccelEnabled);
  EXPECT_EQ(sel.Available, want);
  EXPECT_EQ(sel.SelectedVideoCodec(), "libx264");  // hardware encoding is a macOS choice
  // With HardwareAcceleration unset the selector treats hardware encoding as off.
  cfg.HardwareAcceleration.reset();
  EXPECT_FALSE(buildEncoderSelector(ctx, cfg).HWAccelEnabled);
}

// The script sleeps 30 s; the 20 s bound only proves that the probe gives up long before the
// script would end on its own.
TEST_F(EncoderProbe, HungProbeGivesUpAfterFiveSeconds) {
  const fs::path slow = Script("slow", "sleep 30\n");
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(DetectAvailableEncoders(Context::Background(), slow.string()).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
}

// Needs a real ffmpeg built with libx264; an empty path still finds one.
TEST_F(EncoderProbe, RealFfmpegOffersLibx264) {
  EXPECT_TRUE(DetectAvailableEncoders(Context::Background(), "").contains("libx264"));
}

}  // namespace
}  // namespace brisklet::ffmpeg
