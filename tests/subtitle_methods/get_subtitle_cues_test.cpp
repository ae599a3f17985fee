/*
 * Exercises the GetSubtitleCues bridge method through the method table that
 * RegisterSubtitleMethods fills, backed by an in-memory history and a config loader the fixture
 * can make fail. SetUp seeds record "rec-1" with seven timed words and an audio offset, plus
 * record "old", a copy with no offset. Each call passes one JSON object as the sole positional
 * argument and reads back a list of cues whose times are relative to startMs. The tests cover
 * style selection, removals, the manual offset, validation messages, and that cue times line up
 * with GetCaptionLayout.
 */
#include <map>

#include <gtest/gtest.h>

#include "app/settings/methods.h"

namespace brisklet::app {
namespace {

using bridge::json;

// Only Save and Get keep state, in a map keyed by record ID; List gives an empty result and both
// deletes succeed without doing anything.
class MemoryHistory : public repository::TranscriptionHistory {
 public:
  std::map<std::string, entity::TranscriptionHistoryRecord> records;
  Status Save(const ContextPtr&, entity::TranscriptionHistoryRecord* rec) override {
    records[rec->ID] = *rec;
    return Ok();
  }
  Result<std::vector<entity::TranscriptionHistorySummary>> List(const ContextPtr&) override { return {}; }
  Result<entity::TranscriptionHistoryRecord> Get(const ContextPtr&, const std::string& id) override {
    auto it = records.find(id);
    // The "unknown id" case in ErrorTexts expects this text verbatim after the "get subtitle cues:
    // " prefix.
    if (it == records.end()) return Failf("open history/{}.json: no such file or directory", id);
    return it->second;
  }
  Status Delete(const ContextPtr&, const std::string&) override { return Ok(); }
  Status DeleteAll(const ContextPtr&) override { return Ok(); }
};

class GetSubtitleCuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    history = std::make_shared<MemoryHistory>();
    entity::TranscriptionHistoryRecord rec;
    rec.ID = "rec-1";
    // An offset of 0 still counts as present, so this record passes the timing check that "old"
    // fails.
    rec.AudioStartOffsetMs = 0;
    // Seven words of 100 ms every 150 ms from 10 s.
    const char* words[] = {"Hello", "there,", "this", "is", "a", "caption", "test"};
    // Word k spans 10000+150k to 10100+150k, so "test", the seventh, ends at 11000.
    int64_t t = 10000;
    for (const char* w : words) {
      rec.Words.push_back({w, t, t + 100});
      t += 150;
    }
    history->records[rec.ID] = rec;
    entity::TranscriptionHistoryRecord old = rec;
    old.ID = "old";
    // Clearing the offset makes the handler answer NEEDS_RETRANSCRIBE for this record.
    old.AudioStartOffsetMs.reset();
    history->records[old.ID] = old;

    Services services;
    services.history = history;
    // The loader captures this, so each call sees whatever cfg and configError hold at that
    // moment, including edits made inside a test.
    services.loadConfig = [this]() -> Result<config::Config> {
      if (configError) return Fail("config: load machine: bad json");
      return cfg;
    };
    app = std::make_unique<App>(std::move(services));
    RegisterSubtitleMethods(*app, table);
  }

  // Handlers take an array of positional arguments, so the input is wrapped in a one-element
  // array.
  Result<bridge::ojson> call(const json& input) {
    auto handler = table.Find("GetSubtitleCues");
    EXPECT_NE(handler, nullptr);
    return (*handler)(json::array({input}));
  }

  std::vector<std::string> texts(const bridge::ojson& result) {
    std::vector<std::string> out;
    for (const auto& c : result) out.push_back(c["text"].get<std::string>());
    return out;
  }

  std::unique_ptr<App> app;
  bridge::MethodTable table;
  std::shared_ptr<MemoryHistory> history;
  config::Config cfg;
  bool configError = false;
};

TEST_F(GetSubtitleCuesTest, BuildsCuesFromTheSavedStyle) {
  // No saved style: 2 words per cue.
  auto got = call({{"historyId", " rec-1 "}, {"startMs", 10000}, {"endMs", 20000}});
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(texts(*got), (std::vector<std::string>{"Hello there,", "this is", "a caption", "test"}));
  EXPECT_EQ((*got)[0].dump(), R"({"startMs":0,"endMs":250,"text":"Hello there,"})");

  // Takes effect on the next call because the loader reads cfg each time; the blank styleJson
  // counts as absent, so this saved value of 3 applies.
  cfg.SubtitleStyle.WordsPerCue = 3;
  got = call({{"historyId", "rec-1"}, {"startMs", 10000}, {"endMs", 20000}, {"styleJson", "  "}});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(texts(*got), (std::vector<std::string>{"Hello there, this", "is a caption", "test"}));
}

// Key names match in any letter case here ("MAX_LINE_CHARS"). Relative to 10000, removal 150–400
// drops "there," and "this" and pulls later words 250 earlier; the inverted 900–100 interval is
// ignored. The kept words span 0 to 750, and the offset of 40 makes that 40 to 790, split at 415.
TEST_F(GetSubtitleCuesTest, StyleJsonRemovalsAndOffset) {
  // The style text overrides the saved one; the removal takes out "there," and "this".
  auto got = call({{"historyId", "rec-1"},
                   {"startMs", 10000},
                   {"endMs", 20000},
                   {"styleJson", R"({"words_per_cue": 10, "MAX_LINE_CHARS": 8})"},
                   {"removals", json::array({{{"startMs", 150}, {"endMs", 400}}, {{"startMs", 900}, {"endMs", 100}}})},
                   {"manualOffsetMs", 40}});
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  // Two lines of 8 bytes hold "Hello is a"; the rest of the group goes on in a second cue, and
  // the two share the group's span.
  EXPECT_EQ(got->dump(),
            R"([{"startMs":40,"endMs":415,"text":"Hello is\na"},{"startMs":415,"endMs":790,"text":"caption\ntest"}])");
}

// Cues built with a manual offset light their words at the spoken times moved by the same offset.
TEST_F(GetSubtitleCuesTest, CaptionLayoutWordsMoveWithTheCueOffset) {
  // A negative offset pushes the first word before the clip start, which is where the clamp to 0
  // applies.
  for (const int64_t offset : {0, 700, -60}) {
    SCOPED_TRACE(offset);
    const json range = {{"historyId", "rec-1"}, {"startMs", 10000}, {"endMs", 20000}, {"manualOffsetMs", offset}};
    auto cues = call(range);
    ASSERT_TRUE(cues.has_value()) << cues.error().Text();
    json request = range;
    // The dump and parse round trip turns the ojson result into the json type the layout request
    // is built from.
    request["cues"] = json::parse(cues->dump());
    request["style"] = {{"captionMode", "highlight"}, {"fontFamily", "DejaVu Sans"}};
    auto layout = (*table.Find("GetCaptionLayout"))(json::array({request}));
    ASSERT_TRUE(layout.has_value()) << layout.error().Text();
    std::vector<int64_t> lit;
    for (const auto& screen : (*layout)["screens"]) {
      for (const auto& w : screen["words"]) lit.push_back(w["activeFromMs"].get<int64_t>());
    }
    // Seven words spoken every 150 ms from the range start; a time before the clip starts is 0.
    std::vector<int64_t> want;
    for (int64_t i = 0; i < 7; ++i) want.push_back(std::max<int64_t>(0, offset + 150 * i));
    EXPECT_EQ(lit, want);
  }
}

TEST_F(GetSubtitleCuesTest, EmptyRangeGivesAnEmptyList) {
  // All words start at 10000 or later, so a 0–5000 range matches nothing and returns an empty
  // list, not an error.
  auto got = call({{"historyId", "rec-1"}, {"startMs", 0}, {"endMs", 5000}});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->dump(), "[]");
}

TEST_F(GetSubtitleCuesTest, ConfigFailureIsOnlyLogged) {
  configError = true;
  // The call still succeeds and groups the seven words two at a time, giving four cues as in the
  // first test.
  auto got = call({{"historyId", "rec-1"}, {"startMs", 10000}, {"endMs", 20000}});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->size(), 4u);
}

TEST_F(GetSubtitleCuesTest, ErrorTexts) {
  struct Case {
    const char* name;
    json input;
    std::string want;  // exact text, or prefix when it ends in '*'
  };
  // Several cases omit startMs. The "bad time and text" case also has a non-string historyId, yet
  // the numeric field is reported first.
  std::vector<Case> cases = {
      {"blank id", {{"historyId", "  "}, {"startMs", 0}, {"endMs", 1}}, "get subtitle cues: empty history id"},
      {"unknown id",
       {{"historyId", "nope"}, {"startMs", 0}, {"endMs", 1}},
       "get subtitle cues: open history/nope.json: no such file or directory"},
      {"invalid style JSON",
       {{"historyId", "rec-1"}, {"endMs", 1}, {"styleJson", "{font_size: 3"}},
       "get subtitle cues: invalid style JSON: *"},
      {"style of the wrong type",
       {{"historyId", "rec-1"}, {"endMs", 1}, {"styleJson", R"({"font_size":"big"})"}},
       "get subtitle cues: invalid style JSON: json: cannot unmarshal string*"},
      {"old record",
       {{"historyId", "old"}, {"startMs", 10000}, {"endMs", 20000}},
       "NEEDS_RETRANSCRIBE: transcription pre-dates timing fix; re-transcribe required"},
      {"bad argument", {{"historyId", 5}}, "get subtitle cues: historyId must be a string"},
      {"bad argument in any letter case", {{"HISTORYID", 5}}, "get subtitle cues: historyId must be a string"},
      // A wrong time is reported before a wrong text, the list last.
      {"bad time and text",
       {{"historyId", 5}, {"styleJson", 1}, {"manualOffsetMs", "x"}, {"removals", 1}},
       "get subtitle cues: manualOffsetMs must be a number of milliseconds"},
      {"bad texts",
       {{"historyId", "rec-1"}, {"styleJson", 1}, {"removals", 1}},
       "get subtitle cues: styleJson must be a string"},
      {"removals not a list",
       {{"historyId", "rec-1"}, {"removals", json{{"startMs", 1}}}},
       "get subtitle cues: removals must be a list"},
      {"removal not an object",
       {{"historyId", "rec-1"}, {"removals", json::array({1})}},
       "get subtitle cues: removals must hold {startMs, endMs} objects"},
      {"removal time",
       {{"historyId", "rec-1"}, {"removals", json::array({{{"startMs", 0}, {"ENDMS", true}}})}},
       "get subtitle cues: endMs must be a number of milliseconds"},
  };
  for (const Case& c : cases) {
    auto got = call(c.input);
    ASSERT_FALSE(got.has_value()) << c.name;
    // A trailing '*' marks a prefix; rfind(prefix, 0) == 0 checks that the error text starts with
    // it.
    if (c.want.back() == '*') {
      EXPECT_EQ(got.error().Text().rfind(c.want.substr(0, c.want.size() - 1), 0), 0u)
          << c.name << ": " << got.error().Text();
    } else {
      EXPECT_EQ(got.error().Text(), c.want) << c.name;
    }
  }
  // An App built from empty Services has no history, which the handler reports before it reads the
  // record.
  App bare{Services{}};
  bridge::MethodTable t;
  RegisterSubtitleMethods(bare, t);
  auto got = (*t.Find("GetSubtitleCues"))(json::array({{{"historyId", "rec-1"}}}));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "get subtitle cues: history not available");
}

}  // namespace
}  // namespace brisklet::app
