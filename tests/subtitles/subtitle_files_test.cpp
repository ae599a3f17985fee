// The subtitle files written beside a rendered clip: names, SRT and WebVTT text, writing and removal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "infrastructure/subtitlefiles/subtitle_files.h"

using namespace brisklet;
using ffmpeg::SubtitleCue;
namespace fs = std::filesystem;

namespace {

const std::vector<SubtitleCue> kCues = {
    {0, 1250, "Hello there", 0, 0},
    {1250, 1250, "empty span", 0, 0},                               // left out
    {3723004, 3725000, "a < b & c --> d\n\n  second line ", 0, 0},  // an hour in, two lines
    {5000, 6000, "   ", 0, 0},                                      // no text: left out
};

TEST(SubtitleFiles, SrtNumbersTheCuesAndUsesCommas) {
  EXPECT_EQ(subtitlefiles::FormatSrt(kCues),
            "1\n00:00:00,000 --> 00:00:01,250\nHello there\n\n"
            "2\n01:02:03,004 --> 01:02:05,000\na < b & c --> d\nsecond line\n\n");
}

TEST(SubtitleFiles, VttHasItsHeaderEscapesMarkupAndUsesDots) {
  EXPECT_EQ(subtitlefiles::FormatVtt(kCues),
            "WEBVTT\n\n"
            "00:00:00.000 --> 00:00:01.250\nHello there\n\n"
            "01:02:03.004 --> 01:02:05.000\na &lt; b &amp; c --&gt; d\nsecond line\n\n");
  EXPECT_EQ(subtitlefiles::FormatVtt({}), "WEBVTT\n\n");
}

TEST(SubtitleFiles, WrittenBesideTheClipAndRemovedWithIt) {
  const fs::path dir = fs::temp_directory_path() / ("subtitle-files-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string clip = (dir / "ig_part_ab12.mp4").string();
  auto paths = subtitlefiles::WriteSidecars(clip, kCues);
  ASSERT_TRUE(paths.has_value()) << paths.error().Text();
  EXPECT_EQ(paths->srt, (dir / "ig_part_ab12.srt").string());
  EXPECT_EQ(paths->vtt, (dir / "ig_part_ab12.vtt").string());
  std::ifstream srt(paths->srt);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(srt), {}), subtitlefiles::FormatSrt(kCues));
  EXPECT_TRUE(subtitlefiles::RemoveSidecars(clip).has_value());
  EXPECT_FALSE(fs::exists(paths->srt));
  EXPECT_FALSE(fs::exists(paths->vtt));
  EXPECT_TRUE(subtitlefiles::RemoveSidecars(clip).has_value()) << "already gone is fine";
  EXPECT_FALSE(subtitlefiles::PathsFor("  ").has_value());
  fs::remove_all(dir);
}

}  // namespace
