/*
 * Tests the bridge methods for transcription history and transcript edits. The methods are
 * registered into a method table over an App whose services hold history and cut-history stores in
 * a temporary workspace. Tests call methods by name with a JSON argument array and check the JSON
 * reply or the error text. They then read the stores directly to confirm what was saved or
 * deleted. A separate test registers the methods on an App with no services, to pin the replies
 * given when no store exists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/transcription/methods.h"
#include "infrastructure/cuthistory/store.h"
#include "infrastructure/transcriptionhistory/store.h"
#include "infrastructure/userdata/workspace.h"
#include "txsupport/tx_support.h"

using namespace brisklet;
using namespace brisklet::app;
using bridge::json;
using bridge::ojson;
using txtest::TempDir;
namespace fs = std::filesystem;

namespace {

// "w w w …", n words.
std::string manyWords(int n) {
  // Each word is followed by a space, so manyWords(301) splits into exactly 301 words.
  std::string t;
  for (int i = 0; i < n; ++i) t += "w ";
  return t;
}

class HistoryMethodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws = std::make_shared<userdata::Workspace>(tmp.path(), "local");
    store = std::make_shared<transcriptionhistory::Store>(ws);
    Services services;
    services.history = store;
    services.cutHistory = std::make_shared<cuthistory::Store>(ws);
    app = std::make_unique<App>(std::move(services));
    RegisterHistoryMethods(*app, table);
    RegisterTranscriptEditMethods(*app, table);
  }
  // Looks up the method by name and passes the JSON array as its positional arguments; the method
  // must already be registered.
  Result<ojson> call(const std::string& method, json args) { return (*table.Find(method))(args); }
  // A rendered clip of the transcription, listed in its index.
  std::filesystem::path seedCut(const std::string& id) {
    auto clip = tmp.path() / ("clip-" + id + ".mp4");
    std::ofstream(clip) << "video";
    // HistoryEntryID and the Files list tie the clip to transcription id, which is how deleting
    // that transcription finds clips to remove.
    cuthistory::Record r{.ID = "job-" + id,
                         .CreatedAt = "2024-05-01T09:30:00Z",
                         .Platform = "tiktok",
                         .OutputDir = tmp.path().string(),
                         .Files = {clip.string()},
                         .Error = "",
                         .Success = true,
                         .HistoryEntryID = id};
    EXPECT_TRUE(app->services().cutHistory->Append(id, {r}));
    return clip;
  }
  void seed(const std::string& id, const std::string& created, const std::string& text = "text") {
    entity::TranscriptionHistoryRecord r;
    r.ID = id;
    // The timestamp must parse, since the result is dereferenced without a check.
    r.CreatedAt = *entity::Timestamp::Parse(created);
    r.FullText = text;
    r.Words = {{"text", 10, 20}};
    r.Language = "auto";
    r.DetectedLanguage = "en";
    r.DurationMs = 20;
    // Stored with its spaces; the detail reply shows them trimmed.
    r.WatermarkPosition = "  top_left ";
    ASSERT_TRUE(store->Save(Context::Background(), &r));
  }

  TempDir tmp;
  std::shared_ptr<userdata::Workspace> ws;
  std::shared_ptr<transcriptionhistory::Store> store;
  std::unique_ptr<App> app;
  bridge::MethodTable table;
  std::vector<std::string> cutsDeleted;
};

TEST_F(HistoryMethodsTest, ListsNewestFirstWithLimits) {
  // An empty history is answered with null, not an empty array.
  EXPECT_EQ(call("ListTranscriptionHistory", json::array()).value(), ojson(nullptr)) << "an empty list is null";
  seed("a", "2024-05-01T09:30:00.999Z");
  // b is given at +02:00, which is 07:30 UTC; it is still the newest, and the listing reports it
  // in UTC.
  seed("b", "2024-05-03T09:30:00+02:00");
  seed("c", "2024-05-02T09:30:00Z");
  auto all = call("ListTranscriptionHistory", json::array()).value();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].dump(),
            R"({"id":"b","sourceFilePath":"","createdAt":"2024-05-03T07:30:00Z","preview":"text","durationMs":20})");
  EXPECT_EQ(all[1]["id"], "c");
  // The .999 fraction of a's time is dropped in the listing.
  EXPECT_EQ(all[2]["createdAt"], "2024-05-01T09:30:00Z");
  struct Case {
    int limit;
    size_t want;
  };
  // A limit of 0 or below returns every record, as does one above the count; smaller limits keep
  // the newest first.
  for (auto c : std::vector<Case>{{0, 3}, {-1, 3}, {5, 3}, {3, 3}, {2, 2}, {1, 1}}) {
    auto got = call("ListRecentTranscriptions", json::array({c.limit})).value();
    ASSERT_EQ(got.size(), c.want) << c.limit;
    EXPECT_EQ(got[0]["id"], "b") << c.limit;
  }
}

TEST_F(HistoryMethodsTest, DetailAndCutOptionUpdates) {
  seed("rec", "2024-05-01T09:30:00.5Z");
  auto detail = call("GetTranscriptionHistory", json::array({"rec"})).value();
  // The detail drops the .5 s fraction from createdAt, reports absent segments as null and trims
  // the watermark position.
  EXPECT_EQ(
      detail.dump(),
      R"({"id":"rec","sourceFilePath":"","createdAt":"2024-05-01T09:30:00Z","revision":")" +
          store->Get(Context::Background(), "rec")->Revision +
          R"(","transcription":{"segments":null,)"
          R"("fullText":"text","words":[{"text":"text","startMs":10,"endMs":20}],"language":"auto",)"
          R"("detectedLanguage":"en","durationMs":20,"historyRecordId":"rec"},"cutOptions":{"watermarkImagePath":"",)"
          R"("watermarkPosition":"top_left","cutEffectStart":"","cutEffectEnd":"","backgroundAudioPath":"",)"
          R"("backgroundAudioVolume":0.0}})");

  struct Case {
    const char* name;
    json options;
    std::string wantStart, wantEnd, wantPos;
    double wantVolume;
  };
  // Each update replaces the whole set of options, so a field left out becomes empty or 0: case
  // three sends no watermarkPosition and gets "" after case two set bottom_right. In case one,
  // vignette_end is an exit effect and zoom_in is not valid at the end, so both are cleared, while
  // 1.7 is clamped to 1 and -0.5 to 0.
  std::vector<Case> cases = {
      {"entry effect of the exit kind is cleared",
       {{"cutEffectStart", "vignette_end"}, {"cutEffectEnd", "zoom_in"}, {"backgroundAudioVolume", 1.7}},
       "",
       "",
       "",
       1},
      {"valid effects are kept",
       {{"cutEffectStart", "zoom_in"},
        {"cutEffectEnd", "vignette_end"},
        {"watermarkPosition", " bottom_right "},
        {"backgroundAudioVolume", -0.5}},
       "zoom_in",
       "vignette_end",
       "bottom_right",
       0},
      {"none clears",
       {{"cutEffectStart", "none"}, {"cutEffectEnd", "fade"}, {"backgroundAudioVolume", 0.35}},
       "",
       "fade",
       "",
       0.35},
      {"flash opens and closes", {{"cutEffectStart", "flash"}, {"cutEffectEnd", "flash"}}, "flash", "flash", "", 0},
      {"names are taken as sent", {{"cutEffectStart", " fade"}, {"cutEffectEnd", "Fade"}}, "", "", "", 0},
  };
  for (const auto& c : cases) {
    json opts = c.options;
    opts["watermarkImagePath"] = "  /img/logo.png ";
    // The id and the image path are both sent with spaces, and both are trimmed.
    ASSERT_TRUE(call("UpdateTranscriptionCutOptions", json::array({" rec ", opts}))) << c.name;
    auto rec = store->Get(Context::Background(), "rec").value();
    EXPECT_EQ(rec.CutEffectStart, c.wantStart) << c.name;
    EXPECT_EQ(rec.CutEffectEnd, c.wantEnd) << c.name;
    EXPECT_EQ(rec.WatermarkPosition, c.wantPos) << c.name;
    EXPECT_EQ(rec.WatermarkImagePath, "/img/logo.png") << c.name;
    EXPECT_DOUBLE_EQ(rec.BackgroundAudioVolume, c.wantVolume) << c.name;
    // Updates keep the creation time with its fraction and leave the words alone.
    EXPECT_EQ(rec.CreatedAt.RFC3339Nano(), "2024-05-01T09:30:00.5Z") << c.name;
    EXPECT_EQ(rec.Words.size(), 1u) << c.name;
  }

  struct Bad {
    json args;
    std::string text;
  };
  // Each bad call must fail with exactly this text.
  for (const auto& b : std::vector<Bad>{
           {json::array({"rec", {{"watermarkPosition", "centre"}}}),
            "watermark position: use top_right, top_left, bottom_right, or bottom_left"},
           {json::array({"  ", json::object()}), "update cut options: empty id"},
           {json::array({"a..b", json::object()}), "invalid id"},
           {json::array({"rec", 5}), "cut options: expected an object"},
           // Names in any letter case; the text keeps the name as sent.
           {json::array({"rec", {{"CUTEFFECTSTART", 5}}}), "cut options: CUTEFFECTSTART must be a string"},
           {json::array({"rec", {{"backgroundAudioVolume", "loud"}}}),
            "cut options: backgroundAudioVolume must be a number"},
       }) {
    auto r = call("UpdateTranscriptionCutOptions", b.args);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().Text(), b.text);
  }
  auto missing = call("GetTranscriptionHistory", json::array({"nope"}));
  ASSERT_FALSE(missing);
  // A missing record surfaces the file-system error text.
  EXPECT_NE(missing.error().Text().find("no such file or directory"), std::string::npos);
}

TEST_F(HistoryMethodsTest, DeletesRecordsAndTheirCuts) {
  seed("a", "2024-05-01T09:30:00Z");
  seed("b", "2024-05-02T09:30:00Z");
  seed("c", "2024-05-03T09:30:00Z");
  auto clipA = seedCut("a"), clipC = seedCut("c");
  // b's index cannot be read: its clips cannot be found, the record still goes.
  std::ofstream(*app->services().cutHistory->path("b")) << "{ not json";
  EXPECT_EQ(call("DeleteTranscriptionHistory", json::array({" "})).error().Text(), "delete transcription: empty id");
  // b's cut index was overwritten with invalid JSON just above; the id is trimmed, and the delete
  // still succeeds.
  ASSERT_TRUE(call("DeleteTranscriptionHistory", json::array({" b "}))) << "a failed cuts cleanup does not block";
  EXPECT_EQ(store->List(Context::Background())->size(), 2u);
  EXPECT_TRUE(fs::exists(clipA) && fs::exists(clipC)) << "other transcriptions keep their clips";
  // Deleting a record that is already gone succeeds.
  ASSERT_TRUE(call("DeleteTranscriptionHistory", json::array({"b"}))) << "already gone";

  ASSERT_TRUE(call("DeleteAllTranscriptionHistory", json::array()));
  EXPECT_TRUE(store->List(Context::Background())->empty());
  // Deleting everything removes every record's clips and empties their cut indexes.
  EXPECT_FALSE(fs::exists(clipA) || fs::exists(clipC)) << "each transcription's clips go with it";
  EXPECT_TRUE(app->services().cutHistory->Load("a")->empty());
  EXPECT_TRUE(app->services().cutHistory->Load("c")->empty());
}

TEST(HistoryMethodsWithoutStore, AnswerAsDocumented) {
  // No services at all, so neither store is present.
  App app{Services{}};
  bridge::MethodTable table;
  RegisterHistoryMethods(app, table);
  auto call = [&](const std::string& m, json args) { return (*table.Find(m))(args); };
  // Without a store, listing returns null as for an empty history, while the other methods fail,
  // with delete errors keeping their prefixes.
  EXPECT_EQ(call("ListTranscriptionHistory", json::array()).value(), ojson(nullptr));
  EXPECT_EQ(call("ListRecentTranscriptions", json::array({3})).value(), ojson(nullptr));
  EXPECT_EQ(call("GetTranscriptionHistory", json::array({"x"})).error().Text(), "history not available");
  EXPECT_EQ(call("UpdateTranscriptionCutOptions", json::array({"x", json::object()})).error().Text(),
            "history not available");
  EXPECT_EQ(call("DeleteTranscriptionHistory", json::array({"x"})).error().Text(),
            "delete transcription: history not available");
  EXPECT_EQ(call("DeleteAllTranscriptionHistory", json::array()).error().Text(),
            "delete all transcriptions: history not available");
}

}  // namespace

namespace {

TEST_F(HistoryMethodsTest, TranscriptEditsAreSavedAgainstTheRevisionTheyWereMadeOn) {
  entity::TranscriptionHistoryRecord r;
  r.ID = "tx";
  r.Words = {{"Helo", 0, 400}, {"wrold", 400, 900}};
  r.Phrases = {{"Helo wrold", 0, 900}};
  r.FullText = "Helo wrold";
  r.WatermarkPosition = "top_left";
  ASSERT_TRUE(store->Save(Context::Background(), &r));
  auto detail = call("GetTranscriptionHistory", json::array({"tx"})).value();
  // The revision read here is the base the edits are made against.
  const std::string rev = detail["revision"];

  // Each edit replaces words fromIndex up to toIndex, not including it, with its text split into
  // words. Word 0 becomes "Hello", and word 1 becomes "big" and "world", giving three words.
  json edits = json::array({{{"fromIndex", 0}, {"toIndex", 1}, {"text", "Hello"}},
                            {{"fromIndex", 1}, {"toIndex", 2}, {"text", "big world"}}});
  auto updated = call("UpdateTranscriptWords", json::array({"tx", rev, edits}));
  ASSERT_TRUE(updated) << updated.error().Text();
  EXPECT_NE((*updated)["revision"], rev);
  EXPECT_EQ((*updated)["transcription"]["fullText"], "Hello big world");
  // The replaced word keeps its 0–400 span and is marked edited.
  EXPECT_EQ((*updated)["transcription"]["words"][0].dump(),
            R"({"text":"Hello","startMs":0,"endMs":400,"edited":true})");
  EXPECT_EQ((*updated)["cutOptions"]["watermarkPosition"], "top_left") << "the rest of the record is kept";
  // A fresh read returns exactly the updated reply.
  EXPECT_EQ(call("GetTranscriptionHistory", json::array({"tx"})).value(), *updated) << "what was saved";

  // The same edit again, made against the revision before the change, must not touch the words.
  auto stale = call("UpdateTranscriptWords", json::array({"tx", rev, edits}));
  // The old revision no longer matches, so the same edits are refused and the saved text stays as
  // edited.
  ASSERT_FALSE(stale);
  EXPECT_TRUE(stale.error().Text().starts_with("update transcript: the transcript changed since it was opened"))
      << stale.error().Text();
  EXPECT_EQ(store->Get(Context::Background(), "tx")->FullText, "Hello big world");

  struct Case {
    json args;
    std::string want;
  };
  // The current revision is used, so each case fails on its edits alone. A blank text counts as
  // empty, 1 << 20 gives 1048576 bytes, and 301 words is too many.
  const std::string now = (*updated)["revision"];
  for (const auto& c : std::vector<Case>{
           {json::array({"tx", now, json::array({{{"fromIndex", 0}, {"toIndex", 1}, {"text", " "}}})}),
            "update transcript: edit transcript: empty text for words 0 to 1"},
           {json::array({"tx", now, json::array({{{"fromIndex", 0}, {"text", "x"}}})}),
            "update transcript: edits: each edit needs fromIndex and toIndex"},
           {json::array({"tx", now, json::array({{{"fromIndex", "0"}, {"toIndex", 1}}})}),
            "update transcript: edits: fromIndex must be an integer"},
           {json::array({"missing", now, json::array()}), "update transcript: open"},
           {json::array(
                {"tx", now, json::array({{{"fromIndex", 0}, {"toIndex", 1}, {"text", std::string(1 << 20, 'a')}}})}),
            "update transcript: edit transcript: the text for words 0 to 1 is 1048576 bytes"},
           {json::array({"tx", now, json::array({{{"fromIndex", 0}, {"toIndex", 1}, {"text", manyWords(301)}}})}),
            "update transcript: edit transcript: the text for words 0 to 1 makes 301 words"},
       }) {
    auto got = call("UpdateTranscriptWords", c.args);
    ASSERT_FALSE(got) << c.args.dump();
    EXPECT_TRUE(got.error().Text().starts_with(c.want)) << got.error().Text();
  }
  // The revision is unchanged, so none of the refused calls saved anything.
  EXPECT_EQ(store->Get(Context::Background(), "tx")->Revision, now) << "refused edits save nothing";
}

}  // namespace
