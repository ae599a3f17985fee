// Reading render-job requests and cut-editor drafts: member names in any letter case, rounded
// milliseconds, and the error text of the first member of the wrong type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/render/cut_inputs.h"

namespace brisklet::app {
namespace {

using json = nlohmann::json;

// Each case pairs a request with the exact error expected. The message gives only the member's own
// name, not its path, so a nested endMs reads the same as one at the top level.
TEST(RequestDecoding, FirstWrongMemberNamesTheError) {
  struct Case {
    json request;
    std::string error;
  };
  // A valid range comes first in the imageOverlays case, so the failure there comes from the
  // second range.
  const json range = {{"startMs", 0}, {"endMs", 1000}};
  // SOURCEFILEPATH shows that a name in another letter case is still checked, and the error uses
  // the usual spelling. The 1e300 case is a JSON number but too large to fit an integer, so it is
  // rejected as not an integer.
  const std::vector<Case> jobCases = {
      {json::array(), "cut job request: expected an object"},
      {{{"historyRecordId", 5}}, "historyRecordId: expected a string"},
      {{{"SOURCEFILEPATH", true}}, "sourceFilePath: expected a string"},
      {{{"historyRecordId", 1}, {"sourceFilePath", 2}}, "historyRecordId: expected a string"},
      {{{"platforms", "tiktok"}}, "platforms: expected a list"},
      {{{"platforms", {"tiktok", 3}}}, "platforms: expected a list of strings"},
      {{{"ranges", json::array({1})}}, "range: expected an object"},
      {{{"ranges", {{{"startMs", "0"}}}}}, "startMs: expected an integer"},
      {{{"ranges", {{{"endMs", 1e300}}}}}, "endMs: expected an integer"},
      {{{"ranges", {{{"burnSubtitles", 1}}}}}, "burnSubtitles: expected a boolean"},
      {{{"ranges", {{{"removalIntervals", {{{"startMs", 0}, {"endMs", "x"}}}}}}}}, "endMs: expected an integer"},
      {{{"ranges", {{{"focusKeyframes", {{{"atMs", 0}, {"x", "left"}}}}}}}}, "x: expected a number"},
      {{{"ranges", {{{"subtitleCues", {{{"text", 7}}}}}}}}, "text: expected a string"},
      {{{"ranges", {range, {{"imageOverlays", {1}}}}}}, "imageOverlays: expected an object"},
      {{{"subtitleStyle", "big"}}, "subtitleStyle: expected an object"},
      {{{"bgAudioVolume", "loud"}}, "bgAudioVolume: expected a number"},
      {{{"bgAudioOffsetMs", false}}, "bgAudioOffsetMs: expected an integer"},
      {{{"audioTracks", {1}}}, "audioTracks: expected an object"},
  };
  for (const auto& c : jobCases) {
    auto got = ParseStartCutJobInput(c.request);
    // Each failure prints the offending request, so a broken case can be found in the table.
    ASSERT_FALSE(got.has_value()) << c.request.dump();
    EXPECT_EQ(got.error().Text(), c.error) << c.request.dump();
  }
  // A plain string is not accepted as a draft. In the last case the error is about start, so the
  // fractional renderCount of 1.5 is not what makes the request fail.
  const std::vector<Case> draftCases = {
      {"draft", "draft: expected an object"},
      {{{"schemaVersion", "1"}}, "schemaVersion: expected an integer"},
      {{{"selectedPlatforms", {1}}}, "selectedPlatforms: expected a list of strings"},
      {{{"cutRows", {1}}}, "cutRow: expected an object"},
      {{{"cutRows", {{{"isFavorite", "yes"}}}}}, "isFavorite: expected a boolean"},
      {{{"cutRows", {{{"removals", {{{"startMs", true}}}}}}}}, "startMs: expected an integer"},
      {{{"cutRows", {{{"renderCount", 1.5}, {"start", 3}}}}}, "start: expected a string"},
  };
  for (const auto& c : draftCases) {
    auto got = ParseCutDraftPayload(c.request);
    ASSERT_FALSE(got.has_value()) << c.request.dump();
    EXPECT_EQ(got.error().Text(), c.error) << c.request.dump();
  }
}

TEST(RequestDecoding, NamesInAnyCaseNullsAsAbsentAndRoundedMilliseconds) {
  // Names are matched in any letter case, and a null sourceFilePath is read as absent.
  const json request = {
      {"HistoryRecordID", "h1"}, {"sourceFilePath", nullptr},
      {"PLATFORMS", {"tiktok"}}, {"ranges", {{{"StartMs", 1499.5}, {"endMs", -0.4}, {"BURNSUBTITLES", true}}}},
      {"bgAudioVolume", 0.25},   {"bgAudioOffsetMs", 2.5}};
  auto in = ParseStartCutJobInput(request);
  ASSERT_TRUE(in.has_value()) << in.error().Text();
  EXPECT_EQ(in->HistoryRecordID, "h1");
  EXPECT_EQ(in->SourceFilePath, "");
  EXPECT_EQ(in->Platforms, std::vector<std::string>{"tiktok"});
  ASSERT_EQ(in->Ranges.size(), 1u);
  // 1499.5 rounds up to 1500 and -0.4 rounds to 0.
  EXPECT_EQ(in->Ranges[0].StartMs, 1500);
  EXPECT_EQ(in->Ranges[0].EndMs, 0);
  EXPECT_TRUE(in->Ranges[0].BurnSubtitles);
  EXPECT_EQ(in->BgAudioVolume, 0.25);
  // The fractional offset of 2.5 rounds up to 3.
  EXPECT_EQ(in->BgAudioOffsetMs, 3);

  // An exact name wins over other letter cases, and a null exact member is absent.
  auto exact = ParseStartCutJobInput(json{{"historyRecordId", "exact"}, {"HISTORYRECORDID", "other"}});
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->HistoryRecordID, "exact");
  // A null exact member counts as absent, and the differently cased member holding 5 is not used
  // in its place, so it causes no type error.
  auto nulled = ParseStartCutJobInput(json{{"historyRecordId", nullptr}, {"HISTORYRECORDID", 5}});
  ASSERT_TRUE(nulled.has_value()) << nulled.error().Text();
  EXPECT_EQ(nulled->HistoryRecordID, "");
}

}  // namespace
}  // namespace brisklet::app
