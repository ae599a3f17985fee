// Reading the settings screen's input records: exact member names, nulls as absent, whole numbers,
// and the error text of the first member of the wrong type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/settings/settings.h"

namespace brisklet::app {
namespace {

using json = nlohmann::json;

// In the two-member cases the error names the member that sorts first by name, which is also the
// order in which nlohmann::json keeps object members.
TEST(SettingsInputTest, FirstWrongMemberNamesTheError) {
  struct Case {
    json input;
    std::string error;
  };
  const std::vector<Case> settingsCases = {
      {json::array(), "settings input: expected an object"},
      {{{"openAIAPIKey", 1}}, "settings input: openAIAPIKey must be a string"},
      {{{"locale", 1}, {"clearOpenAIAPIKey", "yes"}}, "settings input: clearOpenAIAPIKey must be a boolean"},
      {{{"whisperModelsBaseURL", false}}, "settings input: whisperModelsBaseURL must be a string"},
  };
  for (const auto& c : settingsCases) {
    auto got = ParseSettingsInput(c.input);
    ASSERT_FALSE(got.has_value()) << c.input.dump();
    EXPECT_EQ(got.error().Text(), c.error);
  }
  // An integer must be a JSON number with no fraction: 12.5 and the string "12" both fail.
  const std::vector<Case> styleCases = {
      {"style", "subtitle style input: expected an object"},
      {{{"subtitleFontSize", 12.5}}, "subtitle style input: subtitleFontSize must be an integer"},
      {{{"subtitleFontSize", "12"}}, "subtitle style input: subtitleFontSize must be an integer"},
      {{{"subtitleFontBold", 1}}, "subtitle style input: subtitleFontBold must be a boolean"},
      {{{"subtitleCustomX", "left"}}, "subtitle style input: subtitleCustomX must be a number"},
      {{{"subtitleFontColor", 255}, {"subtitleFontSize", "x"}},
       "subtitle style input: subtitleFontColor must be a string"},
  };
  for (const auto& c : styleCases) {
    auto got = ParseSubtitleStyleInput(c.input);
    ASSERT_FALSE(got.has_value()) << c.input.dump();
    EXPECT_EQ(got.error().Text(), c.error);
  }
}

TEST(SettingsInputTest, ExactNamesNullsAndWholeNumbers) {
  // Names are matched exactly, so OPENAIMODEL is ignored despite its wrong type, and a null theme
  // reads as empty.
  auto in = ParseSettingsInput(json{{"openAIModel", "gpt"}, {"OPENAIMODEL", 5}, {"theme", nullptr}});
  ASSERT_TRUE(in.has_value()) << in.error().Text();
  EXPECT_EQ(in->openAIModel, "gpt");
  EXPECT_EQ(in->theme, "");
  EXPECT_FALSE(in->whisperModelsBaseURL.has_value());

  // whisperModelsBaseURL keeps absent and given apart: an empty string is a value, while null
  // counts as absent.
  auto withBase = ParseSettingsInput(json{{"whisperModelsBaseURL", ""}});
  ASSERT_TRUE(withBase.has_value());
  EXPECT_EQ(withBase->whisperModelsBaseURL, std::optional<std::string>(""));
  auto nullBase = ParseSettingsInput(json{{"whisperModelsBaseURL", nullptr}});
  ASSERT_TRUE(nullBase.has_value());
  EXPECT_FALSE(nullBase->whisperModelsBaseURL.has_value());

  // 12.0 is accepted as the integer 12, the family loses its spaces and tab, and SubtitleFontBold,
  // not an exact name, is ignored.
  auto style = ParseSubtitleStyleInput(json{{"subtitleFontSize", 12.0},
                                            {"subtitleCustomX", 0.25},
                                            {"subtitleFontFamily", "  Impact \t"},
                                            {"SubtitleFontBold", "x"}});
  ASSERT_TRUE(style.has_value()) << style.error().Text();
  EXPECT_EQ(style->FontSize, 12);
  EXPECT_EQ(style->CustomX, 0.25);
  EXPECT_EQ(style->FontFamily, "Impact");
}

}  // namespace
}  // namespace brisklet::app
